// velk_daq_browser: the channels one DAQ file holds, without knowing the
// file's format generation. It keeps one reader of each generation and lets
// them try the file in turn, legacy first; the first that can read the
// file's channel dictionary answers, those before it that cannot are
// dropped. The readers are never started: only their one-file queries are
// used (velk_daq_reader_t.h).
//
//   velk_daq_browser b;
//   b.Init("/data/run42_file1.raw");
//   int n = b.GetNchan();                 // first: it loads the dictionary
//   for (int i = 0; i < n; ++i) { int num, ev, dt; b.GetChanName(i, &num, &ev, &dt); }
//   b.Clean();
//
// Lifetimes: GetChanName's text belongs to the answering reader, valid until
// the next GetChanName, GetNchan, ListChan, PrintChan, Init or Clean.
// GetFileName's text belongs to the browser, valid until the next Init or
// Clean. The readers (GetReader...) belong to the browser, valid until the
// next Init or Clean or until GetNchan drops them; they may be asked the
// one-file questions of the reader (fill_chan_descr, print_event_index_table,
// ...) on GetFileName(). Nothing handed out is to be freed by the caller.
// One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "velk_daq_reader.h"
#include "velk_daq_reader_2010.h"
#include "velk_daq_reader_2024.h"

class velk_daq_browser {
public:
    velk_daq_browser() = default;
    ~velk_daq_browser();  // Clean
    velk_daq_browser(const velk_daq_browser&) = delete;
    velk_daq_browser& operator=(const velk_daq_browser&) = delete;

    // Releases the readers; Status 0.
    void Clean();
    // The file to inspect: a path (a bare name is looked for as the readers'
    // add_file looks for it). Cleans an earlier Init first. 0; -1 no name;
    // -2 a name of 0 or 1 character (messages on standard error).
    int Init(const char* filename);
    // The channels in the file's dictionary; -1 not initialised, -2 no
    // generation can read the file (every reader is then gone).
    int GetNchan();
    // Entry ich of the dictionary loaded by the last GetNchan: its name, with
    // *num its event count, *evtype its event-type mask and *dtype its
    // data-type mask (each skipped when null); null when no reader holds
    // such an entry with events.
    const char* GetChanName(int ich, int* num, int* evtype, int* dtype);
    // The dictionary as each present reader prints it (the others report
    // their failure), on standard output.
    void ListChan();
    // One line per channel with events, and a count, on standard output.
    // Not initialised: the message on standard error, then the count line
    // of no channel ("collected 0--1 channels").
    void PrintChan();

    int GetStatus() const { return Status; }
    const char* GetFileName() const { return FileName.c_str(); }
    velk_daq_reader* GetReader() const { return Reader.get(); }
    velk_daq_reader_2010* GetReader_2010() const { return Reader2010.get(); }
    velk_daq_reader_2024* GetReader_2024() const { return Reader2024.get(); }

private:
    int Status = 0;
    std::string FileName;
    std::unique_ptr<velk_daq_reader> Reader;
    std::unique_ptr<velk_daq_reader_2010> Reader2010;
    std::unique_ptr<velk_daq_reader_2024> Reader2024;
};
