// velk_daq_data: the simplest way into the library. Name a list file of data
// files and hand over a list of channel requests; Init (legacy and 2010
// files) or Init2024 (2024 files) builds, configures and starts the readers,
// and each GetData delivers the next aligned event of all requested channels
// as a result list, to be walked with velk_daq_getdata or printed.
//
//   velk_daq_data d;
//   velk_time_id step{1, {0, 0}}, all{};  // every event; no start, no stop
//   if (d.Init("files.list", &props, 0, &step, &all, &all) == 0)
//       while (d.GetData() == 0) { velk_daq_getdata c; c.SetRes(d.GetRes()); ... }
//   d.Clean();
//
// Init tries the legacy reader first: when it starts on the listed files,
// all data come from it; when it cannot, "velk_daq_data::Init: can not start
// Reader" is written once and the 2010 reader serves the files.
//
// GetData answers 0 (an event delivered), -1 (not initialised) or -2, which
// means one of two things, told apart by GetReaderCode():
// - GetReaderCode() != 0: the reader delivered nothing; at the end of the
//   data it is VELK_DAQ_READER_OUT_OF_WINDOW (-3), other values are reader
//   failures (velk_daq_reader_records.h). The loop is over.
// - GetReaderCode() == 0: the reader delivered an event of which none of the
//   requested channels could be handed out (an empty result list). The data
//   go on: the next GetData reads the next event.
//
// At the end of the data the first GetData that meets it writes the account
// of what the reader could not hand out (files, channels or events passed
// over; velk_daq_reader_losses.h) in a few lines on standard error, when it
// is not empty; GetLosses() hands the account to programs.
//
// Lifetimes and ownership:
// - The property list given to Init/Init2024 (GetLprop) and its records
//   belong to the caller; the facade reads the records during Init only and
//   keeps the list's address for PrintProp, so the list must outlive its use
//   by PrintProp (until the next Init, Init2024 or Clean).
// - GetRes/GetRes_2024: the facade's result list, valid until the next
//   Init, Init2024 or Clean; its entries (and the headers and data they point
//   to) belong to the reader and are valid until the next GetData, Init,
//   Init2024 or Clean.
// - GetFiles: the data file names, valid until the next Init, Init2024 or
//   Clean (an empty list before the first Init). GetFileName: the list
//   file's name, valid as long.
// - GetReader, GetReader_2010, GetReader_2024: the facade's readers, or
//   null; valid until the next Init, Init2024 or Clean. Use them for
//   questions only: starting, stopping or cleaning them is the facade's job.
// - GetLosses: the account of the reader that delivers, as it stands (an
//   empty list when none was started), valid until the next GetData,
//   GetLosses, Init, Init2024 or Clean.
// - GetPeriod ... GetStop_2024: always null (the facade keeps no copies of
//   the time ids it hands to the readers).
// Nothing handed out is to be freed by the caller. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velk_daq_getdata.h"
#include "velk_daq_reader.h"
#include "velk_daq_reader_2010.h"
#include "velk_daq_reader_2024.h"
#include "velk_daq_time.h"
#include "velk_sprop.h"

class velk_daq_data {
public:
    velk_daq_data();
    ~velk_daq_data();  // Clean
    velk_daq_data(const velk_daq_data&) = delete;
    velk_daq_data& operator=(const velk_daq_data&) = delete;

    // Releases everything Init/Init2024 built; Status 0. The property list
    // is forgotten, not released.
    void Clean();
    // `filename`: the list file. `lprop`: the channel requests (prname
    // "NAME[:SUB][;NICK]", its first prlen - 1 characters; records with
    // prlen of 2 or less are skipped). `debug` goes to the readers.
    // `period`, `start`, `stop` go to the readers unchanged (set_period,
    // set_start_point, set_stop_point) and are required: `period` is the
    // event step (event_number 1 for every event); zeros in `start` and
    // `stop` mean from the first and to the last event; all three are read
    // during the call only. 0 on success; -1 for an absent file name or
    // property list (nothing changes); any other failure leaves Status 0:
    // -2 list file not opened or synchronisation refused, -3 no data file,
    // -4 no property, -5 the reader does not start, -6/-7/-8
    // period/start/stop refused, -9 a data file refused, -10 a channel
    // refused. Messages on standard error. A second call cleans first.
    int Init(const char* filename, const std::vector<velk_sprop*>* lprop, int debug, const velk_time_id* period,
             const velk_time_id* start, const velk_time_id* stop);
    // The same for 2024 files, with one 2024 reader.
    int Init2024(const char* filename, const std::vector<velk_sprop*>* lprop, int debug,
                 const velk_time_id_2024* period, const velk_time_id_2024* start, const velk_time_id_2024* stop);
    // The next aligned event into GetRes() (Init) or GetRes_2024()
    // (Init2024): 0, -1 or -2 (see above).
    int GetData();
    // The reader's result of the last GetData: 0 when it delivered, else its
    // negative code (-3 at the end of the data); 0 before the first GetData.
    int GetReaderCode() const { return ReaderCode; }
    // What the reader could not hand out so far (see above).
    const std::vector<velk_daq_reader_loss>* GetLosses() const;

    int GetStatus() const { return Status; }
    int GetNfile() const { return Nfile; }
    int GetNprop() const { return Nprop; }
    const char* GetFileName() const { return FileName.c_str(); }
    const std::vector<std::string>& GetFiles() const { return Files; }
    const std::vector<velk_sprop*>* GetLprop() const { return Lprop; }
    int GetDebug() const { return Debug; }
    const velk_time_id* GetPeriod() const { return Period.get(); }
    const velk_time_id* GetStart() const { return Start.get(); }
    const velk_time_id* GetStop() const { return Stop.get(); }
    const velk_time_id_2024* GetPeriod_2024() const { return Period_2024; }
    const velk_time_id_2024* GetStart_2024() const { return Start_2024; }
    const velk_time_id_2024* GetStop_2024() const { return Stop_2024; }
    std::vector<velk_channel_entry_long*>* GetRes() const { return Res.get(); }
    std::vector<velk_channel_entry_long_2024*>* GetRes_2024() const { return Res2024.get(); }
    velk_daq_reader* GetReader() const { return Reader.get(); }
    velk_daq_reader_2010* GetReader_2010() const { return Reader_2010.get(); }
    velk_daq_reader_2024* GetReader_2024() const { return Reader_2024.get(); }

    // Prints on standard output. PrintFiles and PrintProp always; the
    // result-list prints only while Status is 1.
    void PrintFiles();
    void PrintProp();
    void PrintHeader();
    void PrintFast();
    void PrintNameVal();
    void PrintSlow();
    void PrintImage();
    void PrintAll();  // header, fast, name-value, slow, image

private:
    friend struct velk_data_init;  // Init's steps

    int Status = 0;
    int Nfile = 0;
    std::string FileName;
    std::vector<std::string> Files;
    int Nprop = 0;
    const std::vector<velk_sprop*>* Lprop = nullptr;
    int Debug = 0;
    std::unique_ptr<velk_time_id> Period, Start, Stop;
    const velk_time_id_2024* Period_2024 = nullptr;
    const velk_time_id_2024* Start_2024 = nullptr;
    const velk_time_id_2024* Stop_2024 = nullptr;
    std::unique_ptr<velk_daq_reader> Reader;
    std::unique_ptr<velk_daq_reader_2010> Reader_2010;
    std::unique_ptr<velk_daq_reader_2024> Reader_2024;
    std::unique_ptr<std::vector<velk_channel_entry_long*>> Res;
    std::unique_ptr<std::vector<velk_channel_entry_long_2024*>> Res2024;
    int ReaderCode = 0;
    bool LossesSaid = false;  // the account was written at the end of the data
};

// Traces a run-catalogue query for the data files of experiment `exps`
// between tstart and tend (Unix seconds) on standard output: the arguments,
// the raw format and the catalogue's result. `dir` is printed only; the
// catalogue directory is the deployment's fixed one. Always answers null:
// the files found are released, not handed back (the reader's request
// resolution hands them out). A null `exps` prints the arguments and
// answers at once, without a query.
std::vector<std::string>* GetFileList(const char* dir, const char* exps, int64_t tstart, int64_t tend);
