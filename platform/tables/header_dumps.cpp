// Readable dumps of host-order event, server-block, channel and zip headers.
#include <cstring>

#include "event_util.h"
#include "message_out.h"

namespace {

FILE* stream(FILE* out) { return out != nullptr ? out : stdout; }

int field_len(const char* s, size_t size) { return static_cast<int>(strnlen(s, size)); }

template <class H>
void print_event_header(const H& h) {
    velk_msg::out(velk_msg::info, "EVENT HEADER pattern:0x%08x type:%d (%s) number:%llu length:%lld\n", h.pattern,
                  h.event_type, event_name_itoa(h.event_type), (unsigned long long)h.event_number,
                  (long long)h.event_length);
    velk_msg::out(velk_msg::info, "  time:%u.%06u tmask:0x%08x status:0x%08x server blocks:%u\n", h.event_time.timeup,
                  h.event_time.timelow, h.tmask, h.status, h.num_svr_block);
}

template <class H>
void print_serv_block(FILE* out, const H& h) {
    velk_msg::to(stream(out), velk_msg::info, "SERVER BLOCK server:%.*s ltotal:%lld mpulse:%lld\n",
                 field_len(h.server, sizeof h.server), h.server, (long long)h.ltotal, (long long)h.mpulse);
    velk_msg::to(stream(out), velk_msg::info, "  time:%u.%06u tmask:0x%08x status:0x%08x channels:%u\n", h.time.timeup,
                 h.time.timelow, h.tmask, h.status, h.nchan);
}

template <class H>
void print_chan_head(const H& h) {
    const velk_data_type_info* t = velk_data_type(h.dtype);
    velk_msg::out(velk_msg::info, "CHANNEL HEADER name:%.*s dtype:0x%08x (%s) error:0x%08x ldata:%u\n",
                  field_len(h.chname, sizeof h.chname), h.chname, h.dtype, t ? t->name : "UNKNOWN", h.error, h.ldata);
}

}  // namespace

void dump_event_header_(const velk_eventheader* h) {
    if (h != nullptr) print_event_header(*h);
}

void dump_event_header_2024_(const velk_eventheader_2024* h) {
    if (h != nullptr) print_event_header(*h);
}

void dump_event_subheader(FILE* out, const velk_serv_block_head* h) {
    if (h != nullptr) print_serv_block(out, *h);
}

void dump_event_subheader_2010(FILE* out, const velk_serv_block_head_2010* h) {
    if (h != nullptr) print_serv_block(out, *h);
}

void dump_event_subheader_2024(FILE* out, const velk_serv_block_head_2024* h) {
    if (h == nullptr) return;
    velk_msg::to(stream(out), velk_msg::info, "SERVER BLOCK pattern:0x%016llx\n", (unsigned long long)h->pattern);
    print_serv_block(out, *h);
}

void dump_event_chanhead(const velk_serv_block_subhead* h) {
    if (h != nullptr) print_chan_head(*h);
}

void dump_event_chanhead_2010(const velk_serv_block_subhead_2010* h) {
    if (h != nullptr) print_chan_head(*h);
}

void print_velk_zip_header(const velk_zip_header* z) {
    if (z == nullptr) return;
    velk_msg::out(velk_msg::info, "ZIP HEADER flags:0x%08x (%s) orig_length:%u zipp_length:%u\n", z->zip_flags,
                  (z->zip_flags & VELK_ZIP_FLAG_ZLIB)  ? "zlib"
                  : (z->zip_flags & VELK_ZIP_FLAG_LZO) ? "lzo"
                                                       : "unknown",
                  z->orig_length, z->zipp_length);
}
