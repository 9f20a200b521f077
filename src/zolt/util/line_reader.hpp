#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/util/input_file.hpp"

namespace zolt::util {

// Reads a file line by line through one buffer of kBufferSize bytes (grown only for a longer
// line), so a large file is never held in memory whole. A gzip-compressed file is read
// decompressed (util::InputFile). Lines keep their terminator ("\n" or "\r\n"), since
// fixed-column formats count it. Throws zolt::Error with the operating system's text on open and
// read failures, naming the file in the error's cause (see util/file.hpp).
class LineReader {
public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    LineReader(LineReader&& other) noexcept;
    LineReader& operator=(LineReader&& other) noexcept;

    // The next line, terminator included, as a view into the buffer that stays valid until the
    // next read or seek; nullopt at the end of the file when no byte was left.
    std::optional<std::string_view> next_line();
    // Replaces `line` with the next line, terminator included. Returns false (and leaves `line`
    // empty) at the end of the file when no byte was left.
    bool read_line(std::string& line);

    // In-place reading for a caller that parses lines where they lie: the unread bytes already
    // in the buffer (possibly none, possibly ending inside a line), valid until the next read or
    // seek. take_line hands out their first `length` bytes as the next line, which the caller
    // has found to end with "\n".
    std::string_view buffered() const { return {buffer_.get() + begin_, end_ - begin_}; }
    std::string_view take_line(std::size_t length) {
        const std::string_view line(buffer_.get() + begin_, length);
        begin_ += length;
        consumed_ += length;
        ++line_number_;
        line_ended_ = true;
        return line;
    }

    // Continues at byte `offset` of the (decompressed) file, counted as consumed.
    void seek(std::uint64_t offset);
    // True when the reader stands at the start of a line: at the top of the file, or after a "\n".
    bool at_line_start() const;

    // Bytes consumed so far (the lines handed out).
    std::uint64_t bytes_read() const { return consumed_; }
    // One-based number of the line last read, counted from the top of the file also after a
    // seek (the lines before the seek point are counted when first asked, for a message).
    std::uint64_t line_number() const;
    const std::string& path() const { return path_; }

private:
    // Reads more bytes behind the unread ones (moved to the front, the buffer grown when full).
    // Returns false at the end of the file.
    bool refill();
    void close();

    std::string path_;  // named in error messages
    std::optional<InputFile> file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = kBufferSize;
    std::size_t begin_ = 0, end_ = 0;
    std::uint64_t consumed_ = 0, line_number_ = 0;  // line_number_ counts from the seek point
    std::uint64_t seek_offset_ = 0;
    bool newline_before_seek_ = true;  // the byte before the seek point is "\n" (or there is none)
    bool line_ended_ = true;  // the last line handed out ended with "\n"
    mutable std::optional<std::uint64_t> lines_before_seek_;
};

}  // namespace zolt::util
