// Damage on purpose: truncation and overwrites of a written file, addressed
// by file offset (negative: from the end) or through a file's layout.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "writer_internal.h"

namespace velk_test {

namespace {

// Reads, writes, truncates and patches files by path, opening each one anew and closing it before
// a successful return. Patches all go through corrupt, which accepts only bytes inside the
// existing file and so leaves its length alone. The poke functions encode a big-endian number for
// it, while corrupt_table and set_ecpt_entry first turn a place in the layout into a file offset,
// so the layout must describe the file at that path. Failures surface as writer_error, with the
// errno text where a system call failed.
[[noreturn]] void sys_fail(const std::string& what, const std::string& path) {
    throw writer_error(what + " " + path + ": " + std::strerror(errno));
}

// Leaves the position at the end of the file, so callers must seek before they read or write.
uint64_t file_size(FILE* f, const std::string& path) {
    if (std::fseek(f, 0, SEEK_END) != 0) sys_fail("cannot seek in", path);
    const long n = std::ftell(f);
    if (n < 0) sys_fail("cannot seek in", path);
    return static_cast<uint64_t>(n);
}

}  // namespace

std::vector<uint8_t> read_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) sys_fail("cannot open", path);
    bytes b(file_size(f, path));
    std::rewind(f);
    const size_t got = b.empty() ? 0 : std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    if (got != b.size()) throw writer_error("short read of " + path);
    return b;
}

void write_whole_file(const std::string& path, const bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) sys_fail("cannot create", path);
    const bool ok = (b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size());
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, because buffered bytes may reach the disk only then.
    if (std::fclose(f) != 0 || !ok) sys_fail("cannot write", path);
}

// A size beyond the current end extends the file with zero bytes.
void truncate_file(const std::string& path, uint64_t size) {
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) sys_fail("cannot truncate", path);
}

void corrupt(const std::string& path, int64_t offset, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) sys_fail("cannot open", path);
    const uint64_t size = file_size(f, path);
    // In a 100-byte file, offset -8 gives position 92.
    const uint64_t at = offset < 0 ? size - static_cast<uint64_t>(-offset) : static_cast<uint64_t>(offset);
    // The first test catches an offset before the start of the file, where the unsigned
    // subtraction has wrapped. At position 92 of 100, 8 bytes pass and 9 are refused.
    if ((offset < 0 && static_cast<uint64_t>(-offset) > size) || at + data.size() > size) {
        std::fclose(f);
        throw writer_error("corrupt: " + std::to_string(data.size()) + " bytes at " + std::to_string(offset) +
                           " lie outside " + path + " (" + std::to_string(size) + " bytes)");
    }
    const bool ok = std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
                    (data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size());
    if (std::fclose(f) != 0 || !ok) sys_fail("cannot write", path);
}

void poke_be32(const std::string& path, int64_t offset, uint32_t v) {
    bytes b(4);
    put_be(b, 0, 4, v);
    corrupt(path, offset, b);
}

void poke_be64(const std::string& path, int64_t offset, uint64_t v) {
    bytes b(8);
    put_be(b, 0, 8, v);
    corrupt(path, offset, b);
}

void corrupt_table(const file_layout& f, table_id t, uint64_t offset, const std::vector<uint8_t>& data) {
    const span s = f.table(t);
    // Checked against the table's own length, so the patch cannot spill into the next table.
    if (offset + data.size() > s.len)
        throw writer_error(std::string("corrupt_table: bytes beyond the ") + table_name(t));
    corrupt(f.path, static_cast<int64_t>(s.pos + offset), data);
}

void set_ecpt_entry(const file_layout& f, size_t column, size_t n, ecpt_field field, uint64_t value) {
    // n is limited by the table's entries per column, not by the channel's own event count.
    if (column >= f.channels.size() || n >= f.ecpt_maxev())
        throw writer_error("set_ecpt_entry: no entry " + std::to_string(n) + " in column " + std::to_string(column));
    const uint64_t width = f.ecpt_entry_size() / 4;  // four equal fields
    // The field's numeric value is its index: with 32-byte entries the width is 8, and field 3
    // starts 24 bytes in.
    const int64_t at = static_cast<int64_t>(f.ecpt_entry_pos(column, n) + static_cast<uint64_t>(field) * width);
    if (width == 8)
        poke_be64(f.path, at, value);
    else
        poke_be32(f.path, at, static_cast<uint32_t>(value));
}

}  // namespace velk_test
