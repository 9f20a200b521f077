/*
 * Reads exact byte counts from a plain or compressed file and turns a short file into an error
 * naming the path and the part being read. All reads go through read, which advances offset_; seek
 * sets it. The size is known only for uncompressed files, and it lets skip and array reads refuse
 * an impossible length before doing any work.
 */
#include "zolt/io/binary_input.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::io {

BinaryInput::BinaryInput(const std::string& path) : path_(path), file_(path) {
    // The size on disk is the data's size only when the bytes are read as they are.
    if (!file_.compressed()) {
        // If the size cannot be read, it stays unknown and the file is handled like a compressed
        // one.
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path, ec);
        if (!ec) size_ = bytes;
    }
}

bool BinaryInput::read(void* out, std::size_t size, const std::string& what) {
    auto* bytes = static_cast<char*>(out);
    std::size_t got = 0;
    // One call may deliver fewer bytes than asked for; only 0 ends the loop.
    while (got < size) {
        const std::size_t n = file_.read(bytes + got, size - got);
        if (n == 0) break;
        got += n;
    }
    offset_ += got;
    if (got == size) return true;
    if (got == 0) return false;
    fail(fmt::format("the file ends inside {} (truncated)", what));
}

void BinaryInput::read_required(void* out, std::size_t size, const std::string& what) {
    if (!read(out, size, what)) fail(fmt::format("the file ends before {} (truncated)", what));
}

void BinaryInput::read_inside(void* out, std::size_t size, const std::string& what) {
    if (!read(out, size, what)) fail(fmt::format("the file ends inside {} (truncated)", what));
}

void BinaryInput::require_available(std::uint64_t bytes, const std::string& what) const {
    // Subtracting from the size avoids the overflow that offset_ + bytes could have with a huge
    // count.
    if (size_ && (offset_ > *size_ || bytes > *size_ - offset_)) fail(fmt::format("the file ends inside {} (truncated)", what));
}

void BinaryInput::skip(std::uint64_t bytes, const std::string& what) {
    require_available(bytes, what);
    if (size_) {
        seek(offset_ + bytes);
        return;
    }
    // A stream of unknown length is read through, so that its end is found here.
    char scratch[1 << 14];
    // Goes in chunks of at most 16384 bytes: 40000 bytes take 16384, 16384 and 7232.
    while (bytes > 0) {
        const std::size_t step = std::min<std::uint64_t>(bytes, sizeof scratch);
        read_inside(scratch, step, what);
        bytes -= step;
    }
}

void BinaryInput::seek(std::uint64_t offset) {
    file_.seek(offset);
    offset_ = offset;
}

void BinaryInput::fail(const std::string& message) const { throw Error(fmt::format("{}: {}", path_, message)); }

std::int32_t read_xdr_i32(BinaryInput& in, const std::string& what) {
    unsigned char b[4];
    in.read_required(b, 4, what);
    return static_cast<std::int32_t>(big_endian_u32(b));
}

float read_xdr_f32(BinaryInput& in, const std::string& what) {
    unsigned char b[4];
    in.read_required(b, 4, what);
    return big_endian_f32(b);
}

}  // namespace zolt::io
