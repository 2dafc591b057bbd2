// Decompression of one compressed channel block into caller memory. Both
// functions are safe from any number of threads (make_zlib keeps one
// decompressor per calling thread, released when the thread ends); they return
// false on success and true on failure (with a message on standard output),
// leaving *dlen unchanged on failure.
#pragma once

// zlib stream: `slen` bytes at `start` into `dest`; *dlen is the capacity on
// entry and the number of bytes written on success.
bool make_zlib(const void* start, int slen, void* dest, int* dlen);

// LZO1X, bounded by the capacity *dlen; `prm` is the caller's work area.
bool make_lzo(const void* start, int slen, void* dest, int* dlen, void* prm);
