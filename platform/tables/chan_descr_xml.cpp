// Channel descriptions from the XML text of a description table.
#include <cstring>

#include <pugixml.hpp>

#include "event.h"
#include "parse_chan_descr.h"

namespace {

// Result codes of the loaders.
enum { LOAD_OK = 0, LOAD_ARGS = 1, LOAD_UNTERMINATED = 2, LOAD_XML = 3, LOAD_NOT_DESCR = 4 };

// A text cut to its field, always NUL-terminated.
template <size_t N>
void put_text(char (&field)[N], const pugi::xml_node& n, const char* attr) {
    // A missing attribute yields an empty string, so the field becomes empty rather than keeping
    // old bytes.
    const char* s = n.attribute(attr).as_string();
    // One byte is kept for the NUL: with N = 8, a text of 10 characters is cut to 7 and the NUL
    // goes to index 7.
    const size_t len = strnlen(s, N - 1);
    std::memcpy(field, s, len);
    field[len] = '\0';
}

// A missing attribute reads as 0 and cannot be told from a stored 0.
int as_int(const pugi::xml_node& n, const char* attr) { return n.attribute(attr).as_int(0); }
unsigned as_uint(const pugi::xml_node& n, const char* attr) { return n.attribute(attr).as_uint(0); }

// Returns a heap object that the channel's dims list takes over; velk_free_chan_descr_list
// releases it with its statistics.
dim_descr* load_dim(const pugi::xml_node& n) {
    dim_descr* d = new dim_descr();
    d->dim = as_int(n, "dim");
    put_text(d->dim_name, n, "name");
    put_text(d->dim_desc, n, "desc");
    put_text(d->units, n, "units");
    for (pugi::xml_node s : n.children("stat")) {
        stat_descr* st = new stat_descr();
        st->stat = as_int(s, "stat");
        put_text(st->stat_name, s, "name");
        put_text(st->stat_desc, s, "desc");
        put_text(st->units, s, "units");
        d->stats.push_back(st);
    }
    // Counted from the elements found, so nstats always matches the vector here; nbits and ndims
    // are set the same way.
    d->nstats = static_cast<int>(d->stats.size());
    return d;
}

chan_descr_2010* load_channel(const pugi::xml_node& n) {
    chan_descr_2010* c = new chan_descr_2010();
    c->stream = as_int(n, "stream");
    c->ev_type = as_uint(n, "ev_type");
    c->count = as_int(n, "count");
    c->dtype = as_uint(n, "dtype");
    c->db_key = as_int(n, "db_key");
    put_text(c->prop_name, n, "prop_name");
    put_text(c->daq_name, n, "daq_name");
    put_text(c->prop_desc, n, "prop_desc");
    put_text(c->units, n, "units");
    c->max_size = as_int(n, "max_size");
    put_text(c->sb_name, n, "sb_name");
    c->set_point = as_int(n, "set_point");
    put_text(c->subsystem, n, "subsystem");
    for (pugi::xml_node b : n.children("bit")) {
        bit_descr* bd = new bit_descr();
        bd->bit = as_int(b, "bit");
        put_text(bd->bit_name, b, "name");
        put_text(bd->bit_desc, b, "desc");
        c->bits.push_back(bd);
    }
    c->nbits = static_cast<int>(c->bits.size());
    for (pugi::xml_node d : n.children("dim")) c->dims.push_back(load_dim(d));
    c->ndims = static_cast<int>(c->dims.size());
    return c;
}

// The text must end with a NUL inside the table before it is parsed.
template <class X>
int load(const X* xcd, std::vector<chan_descr_2010*>* list) {
    if (xcd == nullptr || list == nullptr) return LOAD_ARGS;
    // length counts from the start of the table, so the text may use length - head bytes. A length
    // equal to head leaves no text, and refusing it also keeps the unsigned subtraction below from
    // wrapping.
    const uint64_t head = offsetof(X, xml);
    if (xcd->length <= head) return LOAD_UNTERMINATED;
    const void* nul = std::memchr(xcd->xml, 0, xcd->length - head);
    if (nul == nullptr) return LOAD_UNTERMINATED;
    // The text ends at the first NUL; table bytes after it are not parsed.
    const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - xcd->xml);
    pugi::xml_document doc;
    // The parser works on its own copy, so the const table is not changed. The document ends with
    // this function, which is why put_text copies every string.
    if (!doc.load_buffer(xcd->xml, n)) return LOAD_XML;
    pugi::xml_node root = doc.child("channels");
    if (!root) return LOAD_NOT_DESCR;
    // Channels are appended in document order after what the list already holds. Every error
    // return comes earlier, so a failed load leaves the list as it was.
    for (pugi::xml_node c : root.children("channel")) list->push_back(load_channel(c));
    return LOAD_OK;
}

}  // namespace

int velk_load_chan_descr(const velk_xml_chan_descr_header* xcd, std::vector<chan_descr_2010*>* list) {
    return load(xcd, list);
}

// Differs from the loader above only in the header type, and with it the offset at which the text
// begins.
int velk_load_chan_descr_2024(const velk_xml_chan_descr_header_2024* xcd, std::vector<chan_descr_2010*>* list) {
    return load(xcd, list);
}

// The vectors hold plain pointers, so the innermost objects are deleted before their owners.
void velk_free_chan_descr_list(std::vector<chan_descr_2010*>* list) {
    if (list == nullptr) return;
    for (chan_descr_2010* c : *list) {
        for (bit_descr* b : c->bits) delete b;
        for (dim_descr* d : c->dims) {
            for (stat_descr* s : d->stats) delete s;
            delete d;
        }
        delete c;
    }
    // Leaves no dangling pointers: the vector stays the caller's, can be filled again, and a
    // second call finds nothing to free.
    list->clear();
}
