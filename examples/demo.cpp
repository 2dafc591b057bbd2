// Demo: writes a small sample run of 2024 DAQ files (several channels of
// different kinds, zlib and LZO compression, a device, one slow channel) into
// a temporary directory and reads it back through the 2024 reader, with the
// channels named as text, printing each aligned event with a short summary
// of every channel it holds.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "test_dirs.h"
#include "velk_daq_reader_2024.h"
#include "velk_writer.h"

namespace {

velk_test::channel_spec channel(const char* name, int type, velk_test::compression comp, int every) {
    velk_test::channel_spec c;
    c.name = name;
    c.type = type;
    c.comp = comp;
    c.every = every;
    c.samples = 8;
    c.width = 16;
    c.height = 12;
    return c;
}

velk_test::run_spec sample_run(const std::string& dir) {
    velk_test::run_spec run;
    run.gen = velk_test::generation::g2024;
    run.dir = dir;
    run.files = 3;
    run.events_per_file = 4;
    run.channels = {
        channel("BPM.X", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1),
        channel("TOROID.Q", VELK_BLOCK_SPECT_INT16, velk_test::compression::lzo, 1),
        channel("CAMERA.1", VELK_BLOCK_IMAGE, velk_test::compression::zlib, 2),
        channel("BPM.DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::plain, 1),
        channel("MAGNET.CURRENT", VELK_UPD_BLOCK_2010, velk_test::compression::plain, 5),
    };
    return run;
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

// Channels as a program names them: a subchannel of a device with a
// nickname, and a slow channel that is handed out with every event.
int read_run(const std::vector<std::string>& files) {
    const char* texts[] = {"BPM.X", "TOROID.Q", "CAMERA.1", "BPM.DEV:2;bpm_x2", "MAGNET.CURRENT"};
    std::vector<daq_channel_entry> chans;
    for (const char* t : texts) chans.push_back({t, {}});
    std::vector<daq_channel_entry*> list;
    for (auto& c : chans) list.push_back(&c);
    // The files were written a moment ago: take them although they changed
    // within the last 30 seconds.
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    velk_daq_reader_2024 reader;
    int r = reader.init(&files, &list);
    if (r == 0) r = reader.start();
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
        const velk_test::run_spec run = sample_run(dir.path());
        const std::vector<std::string> files = velk_test::write_run(run);
        printf("wrote %zu files of the 2024 generation:\n", files.size());
        for (const std::string& f : files) printf("    %s\n", f.c_str());
        return read_run(files);
    } catch (const velk_test::writer_error& e) {
        fprintf(stderr, "writer: %s\n", e.what());
        return 1;
    }
}
