#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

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
    // Reads `count` values of T as they are stored into `out` (resized to `count`), failing with
    // "PATH: the file ends inside WHAT (truncated)" when the file holds fewer. The count comes
    // from the file, so storage follows the bytes: checked against the file's size when it is
    // known, grown as the bytes arrive when it is not; a corrupt count costs no more memory
    // than the file holds.
    template <typename T>
    void read_array(std::vector<T>& out, std::uint64_t count, const std::string& what);
    // Passes over `bytes` bytes, failing as read_array when the file ends before their last.
    void skip(std::uint64_t bytes, const std::string& what);
    void seek(std::uint64_t offset);
    std::uint64_t offset() const { return offset_; }
    // The file's size in bytes when it is not compressed; nullopt for a gzip file.
    std::optional<std::uint64_t> size() const { return size_; }
    const std::string& path() const { return path_; }
    // Throws zolt::Error "PATH: MESSAGE".
    [[noreturn]] void fail(const std::string& message) const;

private:
    // Fails unless `bytes` more bytes may follow the offset (always true when the size is unknown).
    void require_available(std::uint64_t bytes, const std::string& what) const;
    // read() that fails with "ends inside WHAT" at the end of the file as well.
    void read_inside(void* out, std::size_t size, const std::string& what);

    std::string path_;
    util::InputFile file_;
    std::uint64_t offset_ = 0;
    std::optional<std::uint64_t> size_;
};

template <typename T>
void BinaryInput::read_array(std::vector<T>& out, std::uint64_t count, const std::string& what) {
    static_assert(std::is_trivially_copyable_v<T>);
    require_available(count * sizeof(T), what);
    if (size_) {
        out.resize(count);
        read_inside(out.data(), count * sizeof(T), what);
        return;
    }
    // Doubling steps from 64 KiB: what is held is at most 64 KiB or twice the bytes that arrived.
    constexpr std::uint64_t kFirstStep = std::max<std::uint64_t>(1, (std::uint64_t{1} << 16) / sizeof(T));
    out.clear();
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t step = std::min(count - done, std::max(kFirstStep, done));
        out.resize(done + step);
        read_inside(out.data() + done, step * sizeof(T), what);
        done += step;
    }
}

// XDR (big-endian) numbers read from `in`; the end of the file is an error naming `what`.
std::int32_t read_xdr_i32(BinaryInput& in, const std::string& what);
float read_xdr_f32(BinaryInput& in, const std::string& what);

// The 4- and 8-byte values of a buffer in big-endian (XDR) or in the other byte order; inline,
// as the readers convert every coordinate with them.
inline std::uint32_t swap_bytes(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
inline std::uint64_t swap_bytes(std::uint64_t v) {
    return (static_cast<std::uint64_t>(swap_bytes(static_cast<std::uint32_t>(v))) << 32) |
           swap_bytes(static_cast<std::uint32_t>(v >> 32));
}
inline std::uint32_t big_endian_u32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}
inline float big_endian_f32(const unsigned char* b) { return std::bit_cast<float>(big_endian_u32(b)); }
inline double big_endian_f64(const unsigned char* b) {
    return std::bit_cast<double>((std::uint64_t{big_endian_u32(b)} << 32) | big_endian_u32(b + 4));
}

}  // namespace zolt::io
