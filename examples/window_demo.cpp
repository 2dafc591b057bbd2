// Window demo: writes two small runs of 2024 DAQ files (several channels of
// different kinds, zlib and LZO compression, a device, one slow channel)
// into a temporary data directory, records them in a run catalogue, and
// reads a time window that spans the boundary between the runs through the
// 2024 reader's init by request, with the channels named as text, printing
// each aligned event with a short summary of every channel it holds.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue_builder.h"
#include "run_catalogue.h"
#include "test_dirs.h"
#include "velk_daq_reader_2024.h"
#include "velk_writer.h"

namespace {

velk_test::channel_spec channel(const char* name, int type, velk_test::compression comp, int every) {
    velk_test::channel_spec c = velk_test::make_channel(name, type, comp, every, 8);
    c.width = 16;
    c.height = 12;
    return c;
}

// Run `run` of four one-second events per file, two files, its events
// numbered on from `first_event`.
velk_test::run_spec sample_run(const std::string& dir, uint32_t run, uint32_t start, uint64_t first_event) {
    velk_test::run_spec r;
    r.gen = velk_test::generation::g2024;
    r.dir = dir;
    r.run = run;
    r.files = 2;
    r.events_per_file = 4;
    r.first_event = first_event;
    r.start_time = start;
    r.period_us = 1000000;
    r.channels = {
        channel("BPM.X", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1),
        channel("TOROID.Q", VELK_BLOCK_SPECT_INT16, velk_test::compression::lzo, 1),
        channel("CAMERA.1", VELK_BLOCK_IMAGE, velk_test::compression::zlib, 2),
        channel("BPM.DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::plain, 1),
        channel("MAGNET.CURRENT", VELK_UPD_BLOCK_2010, velk_test::compression::plain, 5),
    };
    return r;
}

// One line on the channel's data, by its sub-block type.
std::string summary(const velk_serv_block_subhead_2010* h, const unsigned char* data) {
    char buf[160];
    const uint32_t len = h->ldata - sizeof(*h);
    switch (h->dtype & 0xffff) {
    case VELK_BLOCK_SPECT_FLOAT: {
        float v[3] = {};
        memcpy(v, data, len < sizeof v ? len : sizeof v);
        snprintf(buf, sizeof buf, "%u floats: %.2f %.2f %.2f ...", len / 4, v[0], v[1], v[2]);
        break;
    }
    case VELK_BLOCK_SPECT_INT16: {
        int16_t v[3] = {};
        memcpy(v, data, len < sizeof v ? len : sizeof v);
        snprintf(buf, sizeof buf, "%u int16: %d %d %d ...", len / 2, v[0], v[1], v[2]);
        break;
    }
    case VELK_BLOCK_IMAGE: {
        velk_image_frame_head f;
        memcpy(&f, data, sizeof f);
        snprintf(buf, sizeof buf, "image %dx%d, %d pixel bytes", f.w & 0xffff, f.h & 0xffff, f.length);
        break;
    }
    case VELK_UPD_BLOCK_2010: {
        velk_upd_data_block_2010 u;
        memcpy(&u, data, sizeof u);
        snprintf(buf, sizeof buf, "slow value %.1f (status %d)", u.upd_ch_data, u.upd_ch_status);
        break;
    }
    default: snprintf(buf, sizeof buf, "type %u, %u bytes", h->dtype, len);
    }
    return buf;
}

// The event is the newest entry's: a slow channel's entry keeps the event
// that last brought it.
void print_event(const std::vector<velk_channel_entry_long_2024*>& out) {
    const velk_time_id_2024* id = &out.front()->event_id;
    for (const auto* e : out)
        if (e->event_id.event_number > id->event_number) id = &e->event_id;
    const time_t t = id->time.timeup;
    char when[32];
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", gmtime(&t));
    printf("event %" PRIu64 "  %s.%06u UTC  %zu channel(s)\n", id->event_number, when, id->time.timelow, out.size());
    for (const velk_channel_entry_long_2024* e : out) {
        const auto* h = reinterpret_cast<const velk_serv_block_subhead_2010*>(e->sbchdata[0].chhd);
        const auto* data = reinterpret_cast<const unsigned char*>(e->sbchdata[0].data);
        const bool held = e->event_id.event_number != id->event_number;
        printf("    %-16s %s%s\n", h->chname, summary(h, data).c_str(), held ? "  (last value)" : "");
    }
}

// The catalogue of the data directory, as velk_daq_catalogue builds it.
bool build_catalogue(const std::string& cdir, const std::string& data) {
    velk_catalogue_build_options o;
    o.cdir = cdir;
    o.experiment = "linac";
    o.data_dirs = {data};
    o.close_time_rule = false;  // the files were written a moment ago
    velk_catalogue_build_result res;
    if (velk_build_catalogue(o, &res) != 0) {
        fprintf(stderr, "catalogue: %s\n", res.error.c_str());
        return false;
    }
    printf("catalogue %s/%s: %zu files recorded\n", cdir.c_str(), VELK_CATALOGUE_FILE, res.added);
    return true;
}

// The window [start, stop] (whole seconds) of experiment linac.
velk_daq_request_2024 window(uint32_t start, uint32_t stop, const std::string& cdir, const std::string& data) {
    velk_daq_request_2024 q{};
    q.start_time.time.timeup = start;
    q.stop_time.time.timeup = stop;
    snprintf(q.exp_name, sizeof q.exp_name, "linac");
    snprintf(q.stream_name, sizeof q.stream_name, "main");
    q.cdir = cdir;
    q.ddir = data;
    q.period.event_number = 1;  // every event
    q.period.time = {0, 100000};
    q.time_diff = {0, 50000};
    q.synch_mode = VELK_DAQ_SLICER_SYNCH_MODE_EVID;
    return q;
}

// Channels as a program names them: a subchannel of a device with a
// nickname, and a slow channel that is handed out with every event.
int read_window(const velk_daq_request_2024& q) {
    const char* texts[] = {"BPM.X", "TOROID.Q", "CAMERA.1", "BPM.DEV:2;bpm_x2", "MAGNET.CURRENT"};
    std::vector<daq_channel_entry> chans;
    for (const char* t : texts) chans.push_back({t, {}});
    std::vector<daq_channel_entry*> list;
    for (auto& c : chans) list.push_back(&c);
    // The files were written a moment ago: take them although they changed
    // within the last 30 seconds.
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    velk_daq_reader_2024 reader;
    int r = reader.init(&q, &list);
    if (r == 0) {
        printf("the window resolves to %d files:\n", reader.get_number_of_files());
        for (int i = 0; i < reader.get_number_of_files(); ++i) printf("    %s\n", reader.get_file_name(i));
        r = reader.start();
    }
    if (r != 0) {
        fprintf(stderr, "reader failed to start: %s\n", reader.get_last_error());
        reader.clean_up();
        return 1;
    }
    printf("channel BPM.DEV:2 has the nickname %s\n", reader.get_nickname("BPM.DEV:2"));
    std::vector<velk_channel_entry_long_2024*> out;
    int events = 0;
    while ((r = reader.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT)) == 0) {
        print_event(out);
        ++events;
    }
    printf("%d events; end of data (%d)\n", events, r);
    reader.clean_up();
    return r == VELK_DAQ_READER_OUT_OF_WINDOW ? 0 : 1;
}

}  // namespace

int main() {
    try {
        velk_test::temp_dir dir;
        const std::string data = dir.path() + "/data", cdir = dir.path();
        // 2024-03-01 10:00:00 UTC: run 41 from 10:00:00, run 42 from 10:00:10.
        const uint32_t t0 = 1709287200;
        for (const velk_test::run_spec& run : {sample_run(data, 41, t0, 1), sample_run(data, 42, t0 + 10, 11)}) {
            const std::vector<std::string> files = velk_test::write_run(run);
            printf("wrote run %u, %zu files of the 2024 generation:\n", run.run, files.size());
            for (const std::string& f : files) printf("    %s\n", f.c_str());
        }
        if (!build_catalogue(cdir, data)) return 1;
        // From the last seconds of run 41 into run 42.
        printf("reading linac from 10:00:05 to 10:00:12 UTC\n");
        return read_window(window(t0 + 5, t0 + 12, cdir, data));
    } catch (const velk_test::writer_error& e) {
        fprintf(stderr, "writer: %s\n", e.what());
        return 1;
    }
}
