#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zolt/util/input_file.hpp"

namespace zolt::io {

// Byte-exact reading of a binary trajectory (gzip-compressed or not) with the offset kept, and
// the numbers of its two byte orders.
class BinaryInput {
public:
    explicit BinaryInput(const std::string& path);

    // Reads exactly `size` bytes. Returns false when the file ends before the first of them;
    // throws zolt::Error "PATH: the file ends inside WHAT" when it ends after some of them.
    bool read(void* out, std::size_t size, const std::string& what);
    // The same; the end of the file before the first byte is an error as well.
    void read_required(void* out, std::size_t size, const std::string& what);
    void seek(std::uint64_t offset);
    std::uint64_t offset() const { return offset_; }
    // The file's size in bytes when it is not compressed; nullopt for a gzip file.
    std::optional<std::uint64_t> size() const { return size_; }
    const std::string& path() const { return path_; }
    // Throws zolt::Error "PATH: MESSAGE".
    [[noreturn]] void fail(const std::string& message) const;

private:
    std::string path_;
    util::InputFile file_;
    std::uint64_t offset_ = 0;
    std::optional<std::uint64_t> size_;
};

// XDR (big-endian) numbers read from `in`; the end of the file is an error naming `what`.
std::int32_t read_xdr_i32(BinaryInput& in, const std::string& what);
float read_xdr_f32(BinaryInput& in, const std::string& what);
double read_xdr_f64(BinaryInput& in, const std::string& what);

// The 4- and 8-byte values of a buffer in big-endian (XDR) or in the other byte order.
std::uint32_t swap_bytes(std::uint32_t value);
std::uint64_t swap_bytes(std::uint64_t value);
std::uint32_t big_endian_u32(const unsigned char* bytes);
float big_endian_f32(const unsigned char* bytes);
double big_endian_f64(const unsigned char* bytes);

}  // namespace zolt::io
