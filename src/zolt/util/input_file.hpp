#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zolt::util {

// A file opened for reading whose bytes arrive decompressed when it is gzip-compressed (told by
// its first bytes, not its name); other files pass through unchanged. Offsets count
// decompressed bytes. Throws zolt::Error with the operating system's or the decompressor's
// text, naming the file in the error's cause (see util/file.hpp).
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;

    // Reads up to `size` bytes into `out`; returns how many, 0 at the end of the file.
    std::size_t read(char* out, std::size_t size);
    // Continues at byte `offset` (of the decompressed stream; a compressed file is decompressed
    // up to it).
    void seek(std::uint64_t offset);
    const std::string& path() const { return path_; }
    // True when the bytes come through the decompressor (a gzip file, or a pipe), whose
    // decompressed length is not known before the end is reached.
    bool compressed() const { return gz_ != nullptr; }

private:
    void close();

    std::string path_;
    int fd_ = -1;         // a file read as it is
    void* gz_ = nullptr;  // gzFile, for a compressed one
};

}  // namespace zolt::util
