// Demo: writes a small sample run of 2024 DAQ files with one channel of each
// family (a spectrum, a device block of which one member is read as a
// subchannel, an image, a name-value block and a slow channel) into a
// temporary directory, lists the files in a list file, and reads them back
// through the facade velk_daq_data, printing each event with the result
// cursor's typed accessors; then exports the same run to an HDF5 file through
// the exporter (velk_export), as a colleague without this library gets it.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "event_util.h"
#include "test_dirs.h"
#include "velk_daq_data.h"
#include "velk_export.h"
#include "velk_writer.h"

namespace {

velk_test::channel_spec channel(const char* name, int type, velk_test::compression comp, int every, int samples) {
    velk_test::channel_spec c = velk_test::make_channel(name, type, comp, every, samples);
    c.width = 16;
    c.height = 12;
    return c;
}

velk_test::run_spec sample_run(const std::string& dir) {
    velk_test::run_spec run;
    run.gen = velk_test::generation::g2024;
    run.dir = dir;
    run.files = 2;
    run.events_per_file = 3;
    run.channels = {
        channel("BPM.X", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1, 8),
        channel("BPM.DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::lzo, 1, 8),
        channel("CAMERA.1", VELK_BLOCK_IMAGE, velk_test::compression::zlib, 2, 0),
        channel("MAGNETS", VELK_BLOCK_NAME_VALUE, velk_test::compression::plain, 1, 3),
        channel("MAGNET.CURRENT", VELK_UPD_BLOCK_2010, velk_test::compression::plain, 4, 0),
    };
    return run;
}

// The list file the facade reads: one data file a line, comments allowed.
std::string write_list_file(const std::string& dir, const std::vector<std::string>& files) {
    const std::string path = dir + "/files.list";
    std::ofstream list(path);
    list << "# the sample run, in time order\n";
    for (const std::string& f : files) list << f << "\n";
    return path;
}

void print_spectrum(velk_daq_getdata& c) {
    float start = 0, inc = 0;
    int ndata = 0;
    c.GetSpectPar(&start, &inc, nullptr, &ndata, 0, nullptr, nullptr, nullptr);
    printf("spectrum of %d samples from %g by %g:", ndata, start, inc);
    for (int i = 0; i < 3 && i < ndata; ++i) printf(" %g", c.GetSpectVal(0, i));
    if (c.GetDeviceType() != 0) {
        const velk_data_type_info* device = velk_data_type(uint32_t(c.GetDeviceType()));
        printf("  (a member of a %s block)", device != nullptr ? device->name : "device");
    }
    printf("\n");
}

void print_name_values(velk_daq_getdata& c) {
    int ndata = 0;
    c.GetValNamPrm(nullptr, nullptr, nullptr, &ndata, nullptr);
    printf("%d name-value pairs:", ndata);
    for (int i = 0; i < ndata; ++i) {
        const char* name = nullptr;
        float v = 0;
        if (!c.GetValNamChan(&name, &v, i)) printf(" %s=%g", name, v);
    }
    printf("\n");
}

void print_image(velk_daq_getdata& c) {
    int xstart = 0, xinc = 0, nx = 0, ystart = 0, yinc = 0, ny = 0;
    c.GetImageSize(&xstart, &xinc, &nx, &ystart, &yinc, &ny);
    const float* pixels = c.ConvertImage();  // the cursor's, until its next SetRes_2024
    double sum = 0;
    for (int i = 0; pixels != nullptr && i < nx * ny; ++i) sum += pixels[i];
    printf("image %d x %d, mean pixel %.2f\n", nx, ny, nx * ny > 0 ? sum / (nx * ny) : 0.0);
}

// A slow channel comes with every event, with its last value; it was
// updated in this event when its entry's event is this one.
void print_slow(velk_daq_getdata& c, uint64_t event) {
    float value = 0;
    int status = 0;
    int64_t when = 0;
    if (c.GetSlowPrm(&value, &status, &when)) return;
    const bool updated = c.GetEventHead_2024()->event_number == event;
    printf("slow value %g, status %d%s\n", value, status, updated ? "  (updated)" : "  (last value)");
}

void print_event(velk_daq_getdata& c) {
    uint64_t num = 0;
    uint32_t tup = 0, tlow = 0;
    c.GetEventInfo_2024(&num, nullptr, nullptr, &tup, &tlow, nullptr, nullptr);
    const time_t t = tup;
    char when[32];
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", gmtime(&t));
    printf("event %" PRIu64 "  %s.%06u UTC  %d channel(s)\n", num, when, tlow, c.GetNchan());
    for (int k = 0; k < c.GetNchan(); ++k) {
        const int kind = c.SetChan(k);
        if (kind <= 0) continue;
        printf("    %-16s ", c.GetPropName());
        if (c.GetChanType() == 2)
            print_slow(c, num);
        else if (kind == 3)
            print_spectrum(c);
        else if (kind == 4)
            print_image(c);
        else if (kind == 2 && c.GetDataType() == VELK_BLOCK_NAME_VALUE)
            print_name_values(c);
        else
            printf("data type %d\n", c.GetDataType());
    }
}

// The channels as a program requests them: a device member by subchannel
// and nickname, the others whole.
int read_run(const std::string& list_file) {
    const char* requests[] = {"BPM.X", "BPM.DEV:2;bpm_x2", "CAMERA.1", "MAGNETS", "MAGNET.CURRENT"};
    std::vector<velk_sprop> props;
    for (const char* r : requests) props.push_back({r, 0, r, int32_t(strlen(r) + 1), 0, 0});
    std::vector<velk_sprop*> lprop;
    for (velk_sprop& p : props) lprop.push_back(&p);

    velk_daq_data d;
    velk_time_id_2024 step{1, {0, 0}}, all{};  // every event; no start, no stop
    if (d.Init2024(list_file.c_str(), &lprop, 0, &step, &all, &all) != 0) return 1;
    printf("facade: %d files, %d channels\n", d.GetNfile(), d.GetNprop());
    velk_daq_getdata cursor(true);
    int events = 0, rc;
    while ((rc = d.GetData()) == 0 || (rc == -2 && d.GetReaderCode() == 0)) {
        if (rc != 0) continue;  // an event none of whose channels could be handed out
        cursor.SetRes_2024(d.GetRes_2024());
        print_event(cursor);
        ++events;
    }
    const int code = d.GetReaderCode();
    printf("%d events; end of data (%d)\n", events, code);
    d.Clean();
    return code == VELK_DAQ_READER_OUT_OF_WINDOW ? 0 : 1;
}

// The same channels into one HDF5 file, deflate-compressed: one group per
// channel, the aligned walk in /events (docs/export.md).
int export_run(const std::string& dir, const std::string& list_file) {
    velk_export_request q;
    q.output = dir + "/sample.h5";
    q.list_file = list_file;
    q.channels = {"BPM.X", "BPM.DEV:2;bpm_x2", "CAMERA.1", "MAGNETS", "MAGNET.CURRENT"};
    q.deflate_level = 4;
    velk_export_result r;
    if (velk_export(q, &r) != VELK_EXPORT_OK) {
        fprintf(stderr, "export: %s\n", r.message.c_str());
        return 1;
    }
    printf("exported %" PRIu64 " events to %s:\n", r.events, q.output.c_str());
    for (size_t k = 0; k < r.groups.size(); ++k) printf("    /%-16s %" PRIu64 " rows\n", r.groups[k].c_str(), r.rows[k]);
    return 0;
}

}  // namespace

int main() {
    try {
        velk_test::temp_dir dir;
        const std::vector<std::string> files = velk_test::write_run(sample_run(dir.path()));
        printf("wrote %zu files of the 2024 generation:\n", files.size());
        for (const std::string& f : files) printf("    %s\n", f.c_str());
        // The files were written a moment ago: take them although they
        // changed within the last 30 seconds.
        setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
        const std::string list_file = write_list_file(dir.path(), files);
        if (read_run(list_file) != 0) return 1;
        return export_run(dir.path(), list_file);
    } catch (const velk_test::writer_error& e) {
        fprintf(stderr, "writer: %s\n", e.what());
        return 1;
    }
}
