// Decode of one event of one channel into the blocks a result entry points
// to: host-order copies of the event and server-block headers, and one
// channel block (header + data) decompressed, converted, normalised for slow
// blocks and cut down to one subchannel when asked. Runs on the reader's
// workers without locks: it only reads the baskets and writes blocks it has
// just carved from the worker's slab. Blocks given up stay in the slab's
// store until the reader's clean.
#pragma once

#include <pthread.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "block_store.h"
#include "byte_order.h"
#include "event_checks_impl.h"
#include "event_util.h"
#include "message_out.h"
#include "read_chan_texts.h"
#include "velk_daq_unzip.h"
#include "velk_alloc.h"

enum class velk_decode_outcome { decoded, decoded_no_data, skip, end };

// A worker's work area for the LZO decompressor, kept from event to event
// and grown when a larger block comes; released when the worker ends.
class velk_decode_scratch {
public:
    velk_decode_scratch() = default;
    velk_decode_scratch(const velk_decode_scratch&) = delete;
    velk_decode_scratch& operator=(const velk_decode_scratch&) = delete;
    ~velk_decode_scratch() { free(p_); }
    // False when the allocation failed.
    bool reserve(size_t n) {
        if (n <= size_) return true;
        free(p_);
        p_ = velk_malloc(n);
        size_ = p_ != nullptr ? n : 0;
        return p_ != nullptr;
    }
    void* get() const { return p_; }
    void release() {
        free(p_);
        p_ = nullptr;
        size_ = 0;
    }

private:
    void* p_ = nullptr;
    size_t size_ = 0;
};

// The decoded blocks; owned by the decoder until handed over.
struct velk_event_decode_output {
    void* evhd = nullptr;
    void* sbhd = nullptr;
    void* chhd = nullptr;
    void* data = nullptr;
};

// Another requested member of the same channel that the decode serves: the
// block is decoded once, and each rider gets copies of its own (the two
// headers, and the block cut to its subchannel or whole) carved from its own
// slab, as its own decode would have made them.
struct velk_decode_rider {
    int subchan = -1;
    velk_block_slab* mem = nullptr;
    velk_event_decode_output out;
    bool fed = false;  // out holds the event
};

template <class G>
class velk_event_decoder {
public:
    using header_t = typename G::chan_header;
    using upd_t = typename G::upd_block;
    static constexpr uint32_t H = G::chan_header_size;

    // riders (n of them) are served after the decoder's own reader; every
    // message about the event comes once for each, as each reader's own
    // decode would have said it.
    velk_event_decoder(const velk_event_decode_input<G>& in, velk_decode_scratch& scratch, velk_decode_scratch& whole,
                       velk_block_slab& mem, unsigned long tid, velk_decode_rider* riders = nullptr, int n = 0)
        : in_(in), scratch_(scratch), whole_(whole), mem_(mem), tid_(tid), riders_(riders), nriders_(n) {}
    ~velk_event_decoder() { release(); }
    velk_event_decoder(const velk_event_decoder&) = delete;
    velk_event_decoder& operator=(const velk_event_decoder&) = delete;

    // For the decoded outcomes, `out` receives the blocks (now the caller's).
    velk_decode_outcome run(velk_event_decode_output* out);

private:
    velk_decode_outcome damaged(const char* what);
    velk_decode_outcome disagrees(const char* what);
    velk_decode_outcome undecodable(const char* what);
    bool copy_event_header(const unsigned char* raw);
    bool copy_server_block(const unsigned char* raw);
    void read_channel_header();
    velk_decode_outcome compressed();
    velk_decode_outcome decompress(const velk_zip_header& z, const unsigned char* src);
    velk_decode_outcome plain();
    const unsigned char* slow_record(uint64_t rec, const char** bad);
    bool compressed_unflagged();
    velk_decode_outcome env_block();
    velk_decode_outcome update_block();
    velk_decode_outcome other_block();
    header_t* new_block(uint64_t size, const char* fail_msg, bool zeroed = true);
    void subchannel_rule(bool was_compressed);
    bool extracts(uint32_t dtype, bool was_compressed, int sub) const;
    header_t* extract(header_t* b, int sub, velk_block_slab& mem);
    void* copy_of(const void* p, size_t n, velk_block_slab& mem);
    bool keep(header_t* b);
    void serve(velk_decode_rider& d, bool was_compressed);
    template <class... A>
    void say(const char* fmt, A... a) const;
    static bool is_update_like(uint32_t t);
    void release();

    const velk_event_decode_input<G>& in_;
    velk_decode_scratch& scratch_;
    velk_decode_scratch& whole_;  // a device block of which one member is kept
    velk_block_slab& mem_;
    unsigned long tid_;
    velk_decode_rider* riders_;
    int nriders_;
    header_t* whole_block_ = nullptr;   // the channel block before any cut, for the riders
    velk_event_decode_output o_;
    uint64_t chpos_ = 0;               // file position of the channel header
    const unsigned char* c_ = nullptr;  // the raw channel header
    header_t work_;                     // its host-order working copy
};

template <class G>
velk_decode_outcome velk_event_decoder<G>::run(velk_event_decode_output* out) {
    // Every position is checked before anything is read or allocated.
    const velk_event_checks<G> check(in_);
    const uint64_t evpos = velk_file_pos(in_.p->evhd);
    const unsigned char* evh = in_.evh.at(evpos, sizeof(typename G::event_header));
    if (evh == nullptr) return damaged("event header");
    const unsigned char* sbh = in_.sbh.at(velk_file_pos(in_.p->sbhd), sizeof(typename G::serv_block_head));
    if (sbh == nullptr) return damaged("server block header");
    chpos_ = velk_file_pos(in_.p->chhd);
    c_ = in_.chn.at(chpos_, H);
    if (c_ == nullptr) return damaged("channel header");
    if (!copy_event_header(evh) || !copy_server_block(sbh)) return velk_decode_outcome::end;
    // An entry holding the generation's unfinished marker as its event number
    // could not be told from one that no worker has filled.
    const auto* eh = static_cast<const typename G::event_header*>(o_.evhd);
    if (eh->event_number == G::unfinished_event) return disagrees("event number marks an unfinished entry");
    if (const char* bad = check.event_header(evpos, *eh)) return disagrees(bad);
    if (const char* bad = check.event_order(evpos, eh->event_number)) return disagrees(bad);
    read_channel_header();
    if (const char* bad = check.type(work_.dtype)) return disagrees(bad);
    const velk_decode_outcome r = (work_.error & VELK_CHAN_ZIP_FLAG) != 0 ? compressed() : plain();
    if (r == velk_decode_outcome::skip || r == velk_decode_outcome::end) {
        release();
        return r;
    }
    if (o_.chhd != nullptr) o_.data = static_cast<unsigned char*>(o_.chhd) + H;
    for (int k = 0; k < nriders_; ++k) serve(riders_[k], (work_.error & VELK_CHAN_ZIP_FLAG) != 0);
    *out = o_;
    o_ = velk_event_decode_output();
    return r;
}

// The event's lines, once for every reader the decode serves.
template <class G>
template <class... A>
void velk_event_decoder<G>::say(const char* fmt, A... a) const {
    for (int v = 0; v <= nriders_; ++v) velk_msg::out(velk_msg::warning, fmt, a...);
}

// Rider d's copies of the event: the headers, and the block before any cut
// (none for an event without channel data) cut to d's subchannel or whole.
template <class G>
void velk_event_decoder<G>::serve(velk_decode_rider& d, bool was_compressed) {
    d.fed = false;
    d.out = velk_event_decode_output();
    d.out.evhd = copy_of(o_.evhd, sizeof(typename G::event_header), *d.mem);
    d.out.sbhd = d.out.evhd != nullptr ? copy_of(o_.sbhd, sizeof(typename G::serv_block_head), *d.mem) : nullptr;
    if (d.out.sbhd == nullptr) {
        velk_msg::out(velk_msg::warning, "Failed to malloc additional event header %lu .. exiting\n", tid_);
        return;
    }
    if (whole_block_ != nullptr) {
        header_t* one = extracts(whole_block_->dtype, was_compressed, d.subchan)
                            ? extract(whole_block_, d.subchan, *d.mem)
                            : nullptr;
        if (one == nullptr) one = static_cast<header_t*>(copy_of(whole_block_, whole_block_->ldata, *d.mem));
        if (one == nullptr) {
            velk_msg::out(velk_msg::warning, "Failed to malloc working memory %lu .. exiting\n", tid_);
            return;
        }
        d.out.chhd = one;
        d.out.data = reinterpret_cast<unsigned char*>(one) + H;
    }
    d.fed = true;
}

template <class G>
void* velk_event_decoder<G>::copy_of(const void* p, size_t n, velk_block_slab& mem) {
    void* c = mem.alloc(n);
    if (c != nullptr) memcpy(c, p, n);
    return c;
}

template <class G>
velk_decode_outcome velk_event_decoder<G>::damaged(const char* what) {
    say("%s: event %d of %s skipped, its %s lies outside the basket\n", in_.chan, in_.index, in_.file, what);
    release();
    return velk_decode_outcome::skip;
}

// Which event of which file is lost (also after the decompressor's own
// line); `what` completes the line: "its <what>".
template <class G>
velk_decode_outcome velk_event_decoder<G>::undecodable(const char* what) {
    say("%s: event %d of %s skipped, its %s\n", in_.chan, in_.index, in_.file, what);
    return velk_decode_outcome::skip;
}

template <class G>
velk_decode_outcome velk_event_decoder<G>::disagrees(const char* what) {
    release();
    return undecodable(what);
}

template <class G>
bool velk_event_decoder<G>::copy_event_header(const unsigned char* raw) {
    using eh_t = typename G::event_header;
    eh_t* e = static_cast<eh_t*>(mem_.alloc(sizeof(eh_t)));
    if (e == nullptr) {
        velk_msg::out(velk_msg::warning, "Failed to malloc additional event header %lu .. exiting\n", tid_);
        return false;
    }
    if constexpr (G::is_2024) {
        set_data_format_2024(1);
        velk_convert_event_head(raw, e);
    } else {
        velk_swap4(raw, e, sizeof(eh_t) / 4);
    }
    o_.evhd = e;
    return true;
}

template <class G>
bool velk_event_decoder<G>::copy_server_block(const unsigned char* raw) {
    using sb_t = typename G::serv_block_head;
    sb_t* s = static_cast<sb_t*>(mem_.alloc(sizeof(sb_t)));
    if (s == nullptr) {
        velk_msg::out(velk_msg::warning, "Failed to malloc additional server block header %lu .. exiting\n", tid_);
        return false;
    }
    if constexpr (G::is_2024) {
        velk_convert_event_serv_block_head(raw, s);
    } else {  // every word swapped but the server name's
        velk_bo::swap_words32_except(raw, s, sizeof(sb_t), offsetof(sb_t, server), sizeof(s->server));
    }
    o_.sbhd = s;
    return true;
}

// The name fills all but three words of the header: it is copied as it is,
// the three words swapped.
template <class G>
void velk_event_decoder<G>::read_channel_header() {
    static_assert(sizeof(work_.chname) == G::chan_name_size, "channel name");
    velk_bo::swap_words32_except(c_, &work_, H, offsetof(header_t, chname), G::chan_name_size);
}

template <class G>
velk_decode_outcome velk_event_decoder<G>::compressed() {
    const unsigned char* zh = in_.chn.at(chpos_ + H, sizeof(velk_zip_header));
    if (zh == nullptr) return damaged("zip header");
    velk_zip_header z;
    velk_swap4(zh, &z, 3);
    // Both lengths must fit the int parameters of the decompressors.
    if (z.orig_length > uint32_t(INT_MAX) - H || z.zipp_length > uint32_t(INT_MAX)) return damaged("zip length");
    const velk_event_checks<G> check(in_);
    if (const char* bad = check.zip_lengths(work_.ldata, z)) return disagrees(bad);
    if (const char* bad = check.extent(chpos_, work_.ldata)) return disagrees(bad);
    const unsigned char* src = in_.chn.at(chpos_ + H + sizeof z, z.zipp_length);
    if (src == nullptr) return damaged("compressed data");
    return decompress(z, src);
}

// Every byte of the block is written (header copy, then exactly L
// decompressed bytes), so it needs no zeroing.
template <class G>
velk_decode_outcome velk_event_decoder<G>::decompress(const velk_zip_header& z, const unsigned char* src) {
    const uint32_t L = z.orig_length;
    const uint32_t size = H + L;
    const bool zlib = (z.zip_flags & VELK_ZIP_FLAG_ZLIB) != 0;
    if (!zlib && (z.zip_flags & VELK_ZIP_FLAG_LZO) == 0) {
        for (int v = 0; v <= nriders_; ++v) {
            velk_msg::out(velk_msg::warning, "Unknown unzipper: 0x%x!!! exiting tid:%lu\n", z.zip_flags, tid_);
            print_velk_zip_header(&z);
        }
        return undecodable("zip flags name no known decompressor");  // costs its event, not the worker's later ones
    }
    if (!zlib && !scratch_.reserve(size)) {
        velk_msg::out(velk_msg::warning, "Failed to malloc additional memory %lu .. exiting\n", tid_);
        return velk_decode_outcome::end;
    }
    // A block cut down to one member is decoded into the worker's buffer:
    // only the member is kept.
    const bool whole = extracts(work_.dtype, true, in_.subchan);
    header_t* b = static_cast<header_t*>(whole ? (whole_.reserve(size) ? whole_.get() : nullptr) : mem_.alloc(size));
    if (b == nullptr) {
        velk_msg::out(velk_msg::warning, "Failed to malloc working memory %lu .. exiting\n", tid_);
        return velk_decode_outcome::end;
    }
    o_.chhd = b;
    memcpy(b, &work_, H);
    b->error &= ~VELK_CHAN_ZIP_FLAG;
    unsigned char* dst = reinterpret_cast<unsigned char*>(b) + H;
    int dlen = static_cast<int>(L);
    const int slen = static_cast<int>(z.zipp_length);
    const auto run = [&] {
        dlen = static_cast<int>(L);
        return zlib ? make_zlib(src, slen, dst, &dlen) : make_lzo(src, slen, dst, &dlen, scratch_.get());
    };
    if (run()) {
        // The decompressor says why itself: run again for each rider, so
        // that each reader's lines come as its own decode would say them.
        for (int v = 0; v <= nriders_; ++v) {
            if (v > 0) run();
            velk_msg::out(velk_msg::warning, "Failed to uncompress PID %lu!!!\n", tid_);
        }
        return undecodable("compressed data do not decompress");
    }
    if (dlen != static_cast<int>(L)) {
        say("Orig size (%d) != unzip size (%d) tid:%lu\n", static_cast<int>(L), dlen, tid_);
        return undecodable("compressed data decompress to another length");  // as above
    }
    if (const char* bad = velk_event_checks<G>(in_).data_length(dst, b->dtype, L, "decompressed data do not fit the channel type"))
        return disagrees(bad);
    b->ldata = size;
    const int rc = velk_convert_data(dst, dst, b->dtype, L);
    if (rc != 0) {
        if constexpr (G::is_legacy) {  // legacy gives up the worker
            say("Failed to convert unzipped err: %d  len: %ld %lu .. exiting\n", rc, long(b->ldata) - 44L, tid_);
            return velk_decode_outcome::end;
        }
        o_.chhd = nullptr;
        return velk_decode_outcome::decoded_no_data;
    }
    whole_block_ = b;
    subchannel_rule(true);
    if (o_.chhd == whole_.get() && !keep(b)) return velk_decode_outcome::end;
    return velk_decode_outcome::decoded;
}

template <class G>
bool velk_event_decoder<G>::is_update_like(uint32_t t) {
    return t == G::upd_type || t == G::bor_type || t == G::eor_type;
}

template <class G>
velk_decode_outcome velk_event_decoder<G>::plain() {
    const velk_event_checks<G> check(in_);
    const uint32_t t = work_.dtype & 0xffffu;
    const bool records = t == VELK_ENV_BLOCK || is_update_like(t);
    if (const char* bad = check.extent(chpos_, work_.ldata, records)) return disagrees(bad);
    if (const char* bad = check.data_length(c_ + H, work_.dtype, work_.ldata - H, "data length does not fit the channel type"))
        return disagrees(bad);
    if (compressed_unflagged()) return disagrees("channel block is compressed, but its header says plain");
    velk_decode_outcome r;
    if (t == VELK_ENV_BLOCK) {
        r = env_block();
    } else if (is_update_like(t)) {
        r = update_block();
    } else {
        r = other_block();
    }
    if (r == velk_decode_outcome::decoded) subchannel_rule(false);
    return r;
}

// A block whose compression flag was lost reads as plain data opening with a
// zip header. Only a header that agrees with the block length and a stream
// that decompresses to exactly its stated length count: plain samples that
// happen to look like the header's three words do not decompress.
template <class G>
bool velk_event_decoder<G>::compressed_unflagged() {
    const uint64_t n = work_.ldata - H;
    if (n < sizeof(velk_zip_header)) return false;
    velk_zip_header z;
    velk_swap4(c_ + H, &z, 3);
    if ((z.zip_flags != VELK_ZIP_FLAG_ZLIB && z.zip_flags != VELK_ZIP_FLAG_LZO) || z.zipp_length != n - sizeof z ||
        z.orig_length == 0 || z.orig_length > uint32_t(INT_MAX) - H || !velk_event_checks<G>::expansion_possible(z))
        return false;
    void* out = velk_malloc(z.orig_length);
    if (out == nullptr) return false;
    int dlen = int(z.orig_length);
    const unsigned char* src = c_ + H + sizeof z;
    const auto trial = [&] {
        dlen = int(z.orig_length);
        return z.zip_flags == VELK_ZIP_FLAG_ZLIB ? make_zlib(src, int(z.zipp_length), out, &dlen)
                                                 : make_lzo(src, int(z.zipp_length), out, &dlen, nullptr);
    };
    bool failed = trial();
    for (int k = 0; k < nriders_ && failed; ++k) trial();  // its words once for each reader
    free(out);
    return !failed && dlen == int(z.orig_length);
}

// A slow block's record at the pointer table's `data`, inside the block.
template <class G>
const unsigned char* velk_event_decoder<G>::slow_record(uint64_t rec, const char** bad) {
    const uint64_t d = velk_file_pos(in_.p->data);
    *bad = velk_event_checks<G>(in_).slow_record(chpos_, work_.ldata, d, rec);
    const unsigned char* r = *bad == nullptr ? in_.chn.at(d, rec) : nullptr;
    if (r == nullptr && *bad == nullptr) *bad = "slow data record lies outside its block";
    return r;
}

// A block of `size` bytes opened by the working header; zero-filled unless
// the caller writes every byte.
template <class G>
typename G::chan_header* velk_event_decoder<G>::new_block(uint64_t size, const char* fail_msg, bool zeroed) {
    header_t* b = static_cast<header_t*>(zeroed ? mem_.zalloc(size) : mem_.alloc(size));
    if (b == nullptr) {
        velk_msg::out(velk_msg::warning, fail_msg, tid_);
        return nullptr;
    }
    memcpy(b, &work_, H);
    o_.chhd = b;
    return b;
}

// An environment block becomes an update block carrying the channel name,
// so that every slow block reaches the caller in one form.
template <class G>
velk_decode_outcome velk_event_decoder<G>::env_block() {
    const char* bad = nullptr;
    const unsigned char* d = slow_record(sizeof(velk_env_data_block), &bad);
    if (d == nullptr) return disagrees(bad);
    velk_env_data_block env;
    if (velk_convert_data(d, &env, work_.dtype, sizeof env) != 0) {
        say("Failed to convert env  %lu .. exiting\n", tid_);
        return velk_decode_outcome::end;
    }
    header_t* b = new_block(H + sizeof(upd_t), "Failed to malloc working memory (UPD) %lu .. exiting\n");
    if (b == nullptr) return velk_decode_outcome::end;
    b->dtype = G::upd_type;
    b->ldata = H + sizeof(upd_t);
    upd_t* u = reinterpret_cast<upd_t*>(reinterpret_cast<unsigned char*>(b) + H);
    strncpy(u->upd_prop, in_.chan, sizeof(u->upd_prop) - 1);
    u->upd_ch_status = env.env_ch_status;
    u->upd_ch_time = env.env_ch_time;
    u->upd_ch_data = env.env_ch_data;
    whole_block_ = b;
    return velk_decode_outcome::decoded;
}

// Update, run-begin and run-end blocks all come out as update blocks.
template <class G>
velk_decode_outcome velk_event_decoder<G>::update_block() {
    const char* bad = nullptr;
    const unsigned char* d = slow_record(sizeof(upd_t), &bad);
    if (d == nullptr) return disagrees(bad);
    header_t* b = new_block(H + sizeof(upd_t), "Failed to malloc working memory (UPD) %lu .. exiting\n");
    if (b == nullptr) return velk_decode_outcome::end;
    if (velk_convert_data(d, reinterpret_cast<unsigned char*>(b) + H, work_.dtype, sizeof(upd_t)) != 0) {
        say("Failed to convert env  %lu .. exiting\n", tid_);
        return velk_decode_outcome::end;
    }
    b->dtype = G::upd_type;
    b->ldata = H + sizeof(upd_t);
    whole_block_ = b;
    return velk_decode_outcome::decoded;
}

// Any other type: the data are taken from directly behind the header.
template <class G>
velk_decode_outcome velk_event_decoder<G>::other_block() {
    const uint32_t ldata = work_.ldata;  // inside the basket: checked in plain()
    // The header and the converted data fill the block.
    header_t* b = new_block(ldata, "Failed to malloc working memory (NOTZIPPPED) %lu .. exiting\n", false);
    if (b == nullptr) return velk_decode_outcome::end;
    if (velk_convert_data(c_ + H, reinterpret_cast<unsigned char*>(b) + H, work_.dtype, ldata - H) != 0) {
        say("Failed to convert_data  %lu .. exiting\n", tid_);
        return velk_decode_outcome::end;
    }
    whole_block_ = b;
    return velk_decode_outcome::decoded;
}

// Whether a block of this type is cut down to subchannel sub.
template <class G>
bool velk_event_decoder<G>::extracts(uint32_t dtype, bool was_compressed, int sub) const {
    const uint32_t t = dtype & 0xffffu;
    const int k = get_channel_number(t, nullptr);
    // Legacy knows no generic spectrum here; compressed single-channel
    // blocks go through the extraction with subchannel 0.
    const bool multi = (!G::is_legacy && t == VELK_BLOCK_GENERIC_SPECT) || k > 1;
    const bool single = (G::is_legacy || t != VELK_BLOCK_GENERIC_SPECT) && k == 1;
    return (multi && sub >= 0) || (was_compressed && single && sub == 0);
}

// A copy of block b in the slab, as the entry's block; false (after the
// message) when there is no memory for it.
template <class G>
bool velk_event_decoder<G>::keep(header_t* b) {
    void* c = mem_.alloc(b->ldata);
    if (c == nullptr) {
        velk_msg::out(velk_msg::warning, "Failed to malloc working memory %lu .. exiting\n", tid_);
        o_.chhd = nullptr;
        return false;
    }
    memcpy(c, b, b->ldata);
    o_.chhd = c;
    return true;
}

template <class G>
void velk_event_decoder<G>::subchannel_rule(bool was_compressed) {
    header_t* b = static_cast<header_t*>(o_.chhd);
    if (!extracts(b->dtype, was_compressed, in_.subchan)) return;
    if (header_t* one = extract(b, in_.subchan, mem_)) o_.chhd = one;
}

// Member sub of device block b, carved from mem; null (the whole block
// stays) when it cannot be cut out. Legacy's two extractions for plain and
// compressed blocks are one and the same.
template <class G>
typename G::chan_header* velk_event_decoder<G>::extract(header_t* b, int sub, velk_block_slab& mem) {
    header_t* one = nullptr;
    const auto carve = [](void* slab, size_t n) { return static_cast<velk_block_slab*>(slab)->alloc(n); };
    if (device_to_one_channel_into(b, sub, carve, &mem, &one)) {
        velk_msg::out(velk_msg::warning, read_chan_texts<G>::extract_failed, in_.chan, sub);
        return nullptr;
    }
    if (one != nullptr) one->dtype |= b->dtype << 16;  // keep the device block's type above the single type
    return one;
}

template <class G>
void velk_event_decoder<G>::release() {
    o_ = velk_event_decode_output();
    whole_block_ = nullptr;
}
