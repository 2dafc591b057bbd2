// velk_daq_data: construction, Clean, GetData and the prints (Init and
// Init2024 are in data_init.cpp).
#include "velk_daq_data.h"

#include <string>

#include "message_out.h"
#include "message_stream.h"
#include "owned_reader.h"
#include "result_print.h"

namespace {

// The account of what the reader could not hand out, after the end of the
// data, once: a few lines on standard error when it is not empty.
template <class R>
void say_losses(R& r, bool* said) {
    if (*said) return;
    *said = true;
    const std::string text = velk_daq_reader_losses_text(*r.get_losses(), "velk_daq_data");
    if (!text.empty()) velk_msg::err(velk_msg::warning, "%s", text.c_str());
}

// The next event from reader r into `res`; `code` receives the reader's
// result. `name` completes the messages ("Reader", "Reader2010", ...).
template <class R, class L>
int fetch(R& r, L& res, const char* name, int* code, bool* losses_said) {
    *code = r.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT);
    if (*code != 0) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_data::GetData: data are not read " << name << std::endl;
        if (*code == VELK_DAQ_READER_OUT_OF_WINDOW) say_losses(r, losses_said);
        return -2;
    }
    if (res.empty()) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_data::GetData: wrong data from " << name << " size= " << res.size()
                                        << std::endl;
        return -2;
    }
    return 0;
}

}  // namespace

velk_daq_data::velk_daq_data() = default;

velk_daq_data::~velk_daq_data() { Clean(); }

void velk_daq_data::Clean() {
    Status = 0;
    Files.clear();
    Nfile = 0;
    FileName.clear();
    Nprop = 0;
    Lprop = nullptr;  // the caller's
    Res.reset();
    Res2024.reset();
    velk_facade::release_reader(Reader);
    velk_facade::release_reader(Reader_2010);
    velk_facade::release_reader(Reader_2024);
    Debug = 0;
    Period.reset();
    Start.reset();
    Stop.reset();
    ReaderCode = 0;
    LossesSaid = false;
}

int velk_daq_data::GetData() {
    if (Status != 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_data::GetData: wrong status= " << Status << std::endl;
        return -1;
    }
    // The one reader Init started: the legacy reader when it is there (the
    // 2010 reader beside it is configured, never started).
    if (Reader) return fetch(*Reader, *Res, "Reader", &ReaderCode, &LossesSaid);
    if (Reader_2010) return fetch(*Reader_2010, *Res, "Reader2010", &ReaderCode, &LossesSaid);
    if (Reader_2024) return fetch(*Reader_2024, *Res2024, "Reader2024", &ReaderCode, &LossesSaid);
    return 0;
}

const std::vector<velk_daq_reader_loss>* velk_daq_data::GetLosses() const {
    static const std::vector<velk_daq_reader_loss> none;
    if (Reader) return Reader->get_losses();
    if (Reader_2010) return Reader_2010->get_losses();
    if (Reader_2024) return Reader_2024->get_losses();
    return &none;
}

void velk_daq_data::PrintFiles() { velk_facade::print_files(Nfile, &Files); }

void velk_daq_data::PrintProp() { velk_facade::print_props(Nprop, Lprop); }

void velk_daq_data::PrintHeader() {
    if (Status == 1) velk_facade::print_header(Res.get(), Res2024.get(), Reader || Reader_2010, bool(Reader_2024));
}

void velk_daq_data::PrintFast() {
    if (Status == 1) velk_facade::print_fast(Res.get(), Res2024.get());
}

void velk_daq_data::PrintNameVal() {
    if (Status == 1) velk_facade::print_name_value(Res.get(), Res2024.get());
}

void velk_daq_data::PrintSlow() {
    if (Status == 1) velk_facade::print_slow(Res.get(), Res2024.get());
}

void velk_daq_data::PrintImage() {
    if (Status == 1) velk_facade::print_image(Res.get(), Res2024.get());
}

void velk_daq_data::PrintAll() {
    if (Status != 1) return;
    PrintHeader();
    PrintFast();
    PrintNameVal();
    PrintSlow();
    PrintImage();
}
