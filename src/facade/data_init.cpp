// velk_daq_data::Init and Init2024: build, configure and start the readers.
// Init drives two readers step by step (legacy first, then 2010), Init2024
// one; each step is written once and applied to every reader still there.
#include <fstream>
#include <tuple>

#include "owned_reader.h"

#include "init_inputs.h"
#include "message_stream.h"
#include "velk_daq_data.h"

namespace {

// The messages of one reader's failing steps; a null text writes nothing.
struct step_texts {
    const char* synch;
    const char* period;
    const char* start_point;
    const char* stop_point;
    const char* add_file;
    const char* add_channel;
    // Null where a failed start is told by the return code alone.
    const char* start;
};

// The texts are matched to the fields by position, and since they all have one type a swapped pair
// would compile and print the wrong message.
constexpr step_texts legacy_texts{
    "velk_daq_data::Init: can not synch mode for Reader",  "velk_daq_data::Init: can not set period Reader",
    "velk_daq_data::Init: can not set start point Reader", "velk_daq_data::Init: can not set stop point Reader",
    "velk_daq_data::Init: can not add file Reader",        "velk_daq_data::Init: can not add channel Reader",
    "velk_daq_data::Init: can not start Reader"};
constexpr step_texts texts_2010{"velk_daq_data::Init: can not synch mode for Reader2010",
                                "velk_daq_data::Init: can not set period Reader2010",
                                "velk_daq_data::Init: can not set start point Reader2010",
                                "velk_daq_data::Init: can not set stop point Reader2010",
                                "velk_daq_data::Init: can not add file Reader2010",
                                "velk_daq_data::Init: can not add channel Reader2010",
                                nullptr};
constexpr step_texts texts_2024{"velk_daq_data::Init2024: can not synch mode",
                                "velk_daq_data::Init2024: can not set period",
                                "velk_daq_data::Init2024: can not set start point",
                                "velk_daq_data::Init2024: can not set stop point",
                                "velk_daq_data::Init2024: can not add file",
                                "velk_daq_data::Init2024: can not add channel",
                                nullptr};

void say(int level, const char* text) {
    if (text != nullptr) velk_msg::cerr(level) << text << std::endl;
}

// One reader of the set. An optional reader (the legacy one) that fails a
// step is dropped and the set goes on without it; a required one makes the
// step fail with its code, and is released where the step says so.
template <class R>
struct slot {
    // A reference to the data object's own pointer, so a reader released through the slot is gone
    // there too, and later steps find it empty and pass it by. Copying a slot copies the
    // reference, not the reader, and no slot may outlive that object.
    std::unique_ptr<R>& reader;
    const step_texts& texts;
    bool optional;
    bool release_on_channel;  // a refused channel releases the reader

    // `text` is a pointer to member, so one call for all slots still picks each slot's own
    // message. With &step_texts::period a failing legacy reader prints the Reader text, a failing
    // 2010 reader the Reader2010 one. `fn` answers 0 for success, and an empty slot counts as
    // success.
    template <class F>
    int step(const char* step_texts::*text, int code, bool release, F& fn) {
        if (!reader || fn(*reader) == 0) return 0;
        say(optional ? velk_msg::warning : velk_msg::error, texts.*text);  // an optional reader is only dropped
        if (optional || release) velk_facade::release_reader(reader);
        // The optional reader's failure is turned into 0 so that the fold in each goes on to the
        // next slot.
        return optional ? 0 : code;
    }
    // 1: started; 0: not started, go on with the next reader; <0: failed.
    int start() {
        if (!reader) return 0;
        if (reader->start() == 0) return 1;
        say(optional ? velk_msg::warning : velk_msg::error, texts.start);
        // Unlike in step, a required reader that fails here is released without asking the caller.
        velk_facade::release_reader(reader);
        return optional ? 0 : -5;
    }
};

// Lets the reader type be deduced from the pointer, which braces on an aggregate template can't do
// before C++20.
template <class R>
slot<R> make_slot(std::unique_ptr<R>& r, const step_texts& t, bool optional, bool release_on_channel) {
    return slot<R>{r, t, optional, release_on_channel};
}

daq_channel_entry whole_channel(const std::string& request) {
    daq_channel_entry c;
    c.name = request;
    c.prms = velk_chan_prms{-1, -1, -1, -1, 0.0f, 0.0f, 0.0f};  // the whole channel, no sampling
    return c;
}

}  // namespace

// Init's steps over a set of reader slots, in the order the facade takes them.
struct velk_data_init {
    // The slots may hold different reader types, so they sit in a tuple and the steps reach them
    // through generic lambdas. The set refers to `d` and its readers without owning them and is
    // meant to live only during one Init call.
    template <class... S>
    struct readers {
        velk_daq_data& d;
        const char* who;  // "velk_daq_data::Init" or "velk_daq_data::Init2024"
        std::tuple<S...> slots;

        // Applies fn to each reader still there, in order; the first
        // required failure ends the step with its code.
        template <class F>
        int each(const char* step_texts::*text, int code, bool release, F&& fn) {
            int rc = 0;
            // The comma fold runs from left to right, and once rc is set the remaining slots are
            // not called. If the legacy reader refuses a step, rc stays 0 and the 2010 reader is
            // still asked; if that one refuses too, rc becomes `code`.
            std::apply([&](auto&... s) { ((rc = rc != 0 ? rc : s.step(text, code, release, fn)), ...); }, slots);
            return rc;
        }
        // Separate from each because here the slot itself decides about the release: a refused
        // channel frees Init's readers but leaves the 2024 reader in place.
        template <class F>
        int each_channel(F&& fn) {
            int rc = 0;
            std::apply([&](auto&... s) {
                ((rc = rc != 0 ? rc : s.step(&step_texts::add_channel, -10, s.release_on_channel, fn)), ...);
            }, slots);
            return rc;
        }
        // Starts at most one reader, since a 1 from start ends the fold just as an error does. If
        // the legacy reader fails and the 2010 one starts, rc goes 0, then 1, and the answer is 0.
        // An rc still 0 at the end means no reader was started, which gives -5.
        int start_first() {
            int rc = 0;
            std::apply([&](auto&... s) { ((rc = rc != 0 ? rc : s.start()), ...); }, slots);
            return rc == 1 ? 0 : (rc < 0 ? rc : -5);
        }

        template <class T>
        int configure(int debug, const T* period, const T* start, const T* stop) {
            if (int rc = each(&step_texts::synch, -2, true, [](auto& r) { return r.set_synch_mode(0); })) return rc;
            // Both arms of the conditional must be void, so set_debug can't report a failure here.
            // Readers dropped by the synch step are skipped.
            std::apply([debug](auto&... s) { ((s.reader ? s.reader->set_debug(debug) : void()), ...); }, slots);
            if (int rc = each(&step_texts::period, -6, true, [&](auto& r) { return r.set_period(period); })) return rc;
            if (int rc = each(&step_texts::start_point, -7, true, [&](auto& r) { return r.set_start_point(start); }))
                return rc;
            return each(&step_texts::stop_point, -8, true, [&](auto& r) { return r.set_stop_point(stop); });
        }
        // Returns -2 for a list that can't be opened, the same code as a failed synch step, -9 for
        // a file a required reader refuses and -3 when no file was counted.
        int add_files(const std::string& list) {
            std::ifstream in(list);
            if (!in) {
                velk_msg::cerr(velk_msg::error) << who << ": can not open file " << list << std::endl;
                return -2;
            }
            for (const std::string& name : velk_facade::parse_list_file(in, who)) {
                auto add = [&](auto& r) { return r.add_file(name.c_str(), true); };
                if (int rc = each(&step_texts::add_file, -9, true, add)) return rc;
                // Recorded only after the step passed for the whole set. A file that only the
                // legacy reader refused still counts, but that reader is gone and gets none of the
                // later files.
                d.Files.push_back(name);
                ++d.Nfile;
            }
            if (d.Nfile >= 1) return 0;
            velk_msg::cerr(velk_msg::error) << who << ": no data files" << std::endl;
            return -3;
        }
        int add_channels() {
            for (const velk_sprop* p : *d.Lprop) {
                // Null entries and those with a prlen of 2 or less are passed over without an
                // error. If that leaves nothing to count, the result is -4.
                if (p == nullptr || p->prlen <= 2) continue;
                const daq_channel_entry c = whole_channel(velk_facade::request_string(*p));
                if (int rc = each_channel([&](auto& r) { return r.add_channel(&c); })) return rc;
                ++d.Nprop;
            }
            if (d.Nprop > 0) return 0;
            velk_msg::cerr(velk_msg::error) << who << ": no properties" << std::endl;
            return -4;
        }
        // The order matters: the readers are configured before they get files, files come before
        // channels, and the start is last. Any nonzero code ends the run at once, and what earlier
        // steps stored in `d` stays there.
        template <class T>
        int run(const char* list, const std::vector<velk_sprop*>* lprop, int debug, const T* period, const T* start,
                const T* stop) {
            if (int rc = configure(debug, period, start, stop)) return rc;
            // Must be set before add_channels, which walks the list through d.Lprop. Only the
            // address is kept, so the caller's vector has to stay alive while it is used.
            d.Lprop = lprop;
            d.FileName = list;
            if (int rc = add_files(list)) return rc;
            if (int rc = add_channels()) return rc;
            if (int rc = start_first()) return rc;
            // Reached only when a reader has started, so a failed run never sets this.
            d.Status = 1;
            return 0;
        }
    };

    template <class... S>
    static readers<S...> make(velk_daq_data& d, const char* who, S... s) {
        return readers<S...>{d, who, std::tuple<S...>(s...)};
    }

    // A null filename has to be stopped here, because run makes a std::string of it for add_files,
    // and that is undefined for null.
    static bool arguments_given(const char* who, const char* filename, const std::vector<velk_sprop*>* lprop) {
        if (filename == nullptr) {
            velk_msg::cerr(velk_msg::error) << who << ": no input files" << std::endl;
            return false;
        }
        if (lprop == nullptr || lprop->empty()) {
            velk_msg::cerr(velk_msg::error) << who << ": no list of properties" << std::endl;
            return false;
        }
        return true;
    }

    // Replaces whatever reader the pointer held, and calls clean_up on the new one before any step
    // uses it.
    template <class R>
    static void create(std::unique_ptr<R>& r) {
        r = std::make_unique<R>();
        r->clean_up();
    }
};

int velk_daq_data::Init(const char* filename, const std::vector<velk_sprop*>* lprop, int debug,
                        const velk_time_id* period, const velk_time_id* start, const velk_time_id* stop) {
    // Checked before Clean, so a call refused with -1 leaves the results of an earlier Init as
    // they were.
    if (!velk_data_init::arguments_given("velk_daq_data::Init", filename, lprop)) return -1;
    Clean();
    Res = std::make_unique<std::vector<velk_channel_entry_long*>>();
    velk_data_init::create(Reader);
    velk_data_init::create(Reader_2010);
    // The legacy reader is optional and stands first, so it is the one started if it survives
    // every step. The 2010 reader is required: its failure in a step before the start fails Init
    // even when the legacy reader is fine.
    auto set = velk_data_init::make(*this, "velk_daq_data::Init", make_slot(Reader, legacy_texts, true, true),
                                    make_slot(Reader_2010, texts_2010, false, true));
    return set.run(filename, lprop, debug, period, start, stop);
}

int velk_daq_data::Init2024(const char* filename, const std::vector<velk_sprop*>* lprop, int debug,
                            const velk_time_id_2024* period, const velk_time_id_2024* start,
                            const velk_time_id_2024* stop) {
    if (!velk_data_init::arguments_given("velk_daq_data::Init2024", filename, lprop)) return -1;
    Clean();
    Res2024 = std::make_unique<std::vector<velk_channel_entry_long_2024*>>();
    velk_data_init::create(Reader_2024);
    // A single required reader, so any refused step ends Init2024 with that step's code.
    auto set = velk_data_init::make(*this, "velk_daq_data::Init2024", make_slot(Reader_2024, texts_2024, false, false));
    return set.run(filename, lprop, debug, period, start, stop);
}
