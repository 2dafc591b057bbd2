/*
 * Lists the channels of one data file without knowing beforehand which reader generation fits it.
 * Init creates a reader of each generation, and GetNchan asks them in turn, releasing those that
 * refuse the file until one accepts. GetChanName and ListChan work with whatever readers are left,
 * so GetNchan should run first, as PrintChan does. Status is 1 from a successful Init until Clean.
 */
#include "velk_daq_browser.h"

#include <cstdio>
#include <cstring>

#include "message_stream.h"
#include "owned_reader.h"

namespace {

// The bit number k of a mask that is exactly 2^k (k 0 to 29), else 0.
int bit_number(int mask) {
    // 8 gives 3, while 6 gives 0 because two bits are set. Mask 1 gives 0 as well, so PrintChan
    // prints the raw mask beside the number.
    for (int k = 0; k < 30; ++k)
        if (mask == (1 << k)) return k;
    return 0;
}

}  // namespace

velk_daq_browser::~velk_daq_browser() { Clean(); }

// May be called repeatedly: release_reader does nothing for a reader already gone.
void velk_daq_browser::Clean() {
    FileName.clear();
    velk_facade::release_reader(Reader);
    velk_facade::release_reader(Reader2010);
    velk_facade::release_reader(Reader2024);
    Status = 0;
}

// The name is checked before Clean, so a refused call leaves the earlier file and its readers in
// use.
int velk_daq_browser::Init(const char* filename) {
    if (filename == nullptr) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_browser::Init: no input filename" << std::endl;
        return -1;
    }
    const size_t len = strlen(filename);
    if (len <= 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_browser::Init: wrong filename len= " << len << std::endl;
        return -2;
    }
    Clean();  // the readers of an earlier Init
    FileName = filename;
    Reader = std::make_unique<velk_daq_reader>();
    Reader2010 = std::make_unique<velk_daq_reader_2010>();
    Reader2024 = std::make_unique<velk_daq_reader_2024>();
    Status = 1;
    return 0;
}

int velk_daq_browser::GetNchan() {
    if (Status != 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_browser::GetNchan: wrong Status " << Status << std::endl;
        return -1;
    }
    int num = 0;
    auto ask = [&](auto& r) {
        if (!r) return false;
        if (r->get_number_of_channels(FileName.c_str(), &num, 0) == 0) return true;
        velk_facade::release_reader(r);
        return false;
    };
    // Stops at the first reader that accepts: if Reader refuses and Reader2010 accepts, Reader is
    // gone and Reader2024 stays, unasked. If all refuse, none is left and later calls answer -2
    // until the next Init.
    if (ask(Reader) || ask(Reader2010) || ask(Reader2024)) return num;
    return -2;
}

const char* velk_daq_browser::GetChanName(int ich, int* num, int* evtype, int* dtype) {
    if (Status != 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_browser::GetNchan: wrong Status " << Status << std::endl;
        return nullptr;
    }
    const char* name = nullptr;
    auto ask = [&](auto& r) {
        if (!r) return false;
        int n = 0;
        uint32_t ev = 0, dt = 0;
        name = r->get_channel_name(ich, &n, &ev, &dt);
        if (name == nullptr) return false;
        if (num != nullptr) *num = n;
        if (evtype != nullptr) *evtype = int(ev);
        if (dtype != nullptr) *dtype = int(dt);
        // A name with a count of 0 or less does not end the search, though the outputs are already
        // written; a later reader may overwrite them.
        return n > 0;
    };
    if (ask(Reader) || ask(Reader2010) || ask(Reader2024)) return name;
    return nullptr;
}

void velk_daq_browser::ListChan() {
    if (Status != 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_browser::ListChan: wrong Status " << Status << std::endl;
        return;
    }
    if (Reader) Reader->print_all_channels(FileName.c_str());
    if (Reader2010) Reader2010->print_all_channels(FileName.c_str());
    if (Reader2024) Reader2024->print_all_channels(FileName.c_str());
}

// Without Status 1 the message, and then the steps all the same: GetNchan
// says its own and answers -1, so only the count line follows.
void velk_daq_browser::PrintChan() {
    if (Status != 1) velk_msg::cerr(velk_msg::error) << "velk_daq_browser::PrintChan: wrong Status " << Status << std::endl;
    const int nchan = GetNchan();
    int n = 0;
    for (int i = 0; i < nchan; ++i) {
        int num = 0, evtype = 0, dtype = 0;
        const char* name = GetChanName(i, &num, &evtype, &dtype);
        // num stays 0 when no reader names channel i, so n numbers the printed channels without
        // gaps while i is the reader's index.
        if (num <= 0) continue;
        velk_msg::out(velk_msg::info, "%d-%d %d  evtype: %d mask: %xd dtype: %d mask:%x %s\n", n, i, num,
                      bit_number(evtype), evtype, bit_number(dtype), dtype, name != nullptr ? name : "");
        ++n;
    }
    // Pushes out the channel lines before the count, which goes through the stream instead.
    velk_msg::flush_out();
    velk_msg::cout(velk_msg::info) << "collected " << n << "-" << nchan << " channels" << std::endl;
}
