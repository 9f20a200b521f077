/*
 * Cuts a file into lines inside one sliding buffer. The unread bytes lie in [begin_, end_);
 * next_line searches them for a newline and calls refill when there is none, and read_line copies
 * its result. A seek empties the buffer and restarts the line count, so line_number adds the lines
 * before the seek point, which it counts through a second InputFile. Without an open file, reading
 * reports the end and seeking does nothing.
 */
#include "zolt/util/line_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "zolt/util/file.hpp"

namespace zolt::util {

LineReader::LineReader(const std::string& path) : path_(path), file_(std::in_place, path) {
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

LineReader::~LineReader() { close(); }

LineReader::LineReader(LineReader&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),
      capacity_(other.capacity_),
      begin_(other.begin_),
      end_(other.end_),
      consumed_(other.consumed_),
      line_number_(other.line_number_),
      seek_offset_(other.seek_offset_),
      newline_before_seek_(other.newline_before_seek_),
      line_ended_(other.line_ended_),
      lines_before_seek_(other.lines_before_seek_) {
    // A moved-from optional still holds a value, so it is reset here to make the source reader
    // count as closed.
    other.file_.reset();
}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        file_ = std::move(other.file_);
        other.file_.reset();
        buffer_ = std::move(other.buffer_);
        capacity_ = other.capacity_;
        begin_ = other.begin_;
        end_ = other.end_;
        consumed_ = other.consumed_;
        line_number_ = other.line_number_;
        seek_offset_ = other.seek_offset_;
        newline_before_seek_ = other.newline_before_seek_;
        line_ended_ = other.line_ended_;
        lines_before_seek_ = other.lines_before_seek_;
    }
    return *this;
}

void LineReader::close() {
    file_.reset();
    buffer_.reset();
}

bool LineReader::refill() {
    const std::size_t unread = end_ - begin_;
    // The unread bytes fill the whole buffer, so the line is longer than it: doubling, first from
    // 262144 to 524288 bytes, keeps the line in one piece.
    if (unread == capacity_) {
        auto larger = std::make_unique<char[]>(2 * capacity_);
        std::memcpy(larger.get(), buffer_.get() + begin_, unread);
        buffer_ = std::move(larger);
        capacity_ *= 2;
    } else if (begin_ > 0) {
        // The old and new ranges can overlap, which memmove allows and memcpy does not.
        std::memmove(buffer_.get(), buffer_.get() + begin_, unread);
    }
    begin_ = 0;
    end_ = unread;
    const std::size_t n = file_->read(buffer_.get() + end_, capacity_ - end_);
    end_ += n;
    return n > 0;
}

void LineReader::seek(std::uint64_t offset) {
    if (!file_) return;
    // The byte before the seek point tells whether reading resumes at a line start.
    newline_before_seek_ = true;
    // For offset 10 this reads byte 9. If no byte can be read there, the reader does not count as
    // being at a line start.
    if (offset > 0) {
        char before = 0;
        file_->seek(offset - 1);
        newline_before_seek_ = file_->read(&before, 1) == 1 && before == '\n';
    }
    file_->seek(offset);
    // The buffered bytes belong to the old position. From here consumed_ equals seek_offset_ until
    // a line is taken, which is how at_line_start knows that nothing has been read since the seek.
    begin_ = end_ = 0;
    consumed_ = offset;
    line_number_ = 0;
    seek_offset_ = offset;
    lines_before_seek_.reset();
}

bool LineReader::at_line_start() const {
    if (consumed_ == seek_offset_) return newline_before_seek_;
    // Every line handed out since the seek point ended with "\n", except perhaps the last.
    return consumed_ > 0 && line_ended_;
}

std::uint64_t LineReader::line_number() const {
    // Without a seek line_number_ already counts from the top; after closing, only the lines since
    // the seek point are known.
    if (seek_offset_ == 0 || !file_) return line_number_;
    if (!lines_before_seek_) {
        // The line ends before the seek point, counted on a second reading of the file so that
        // this reader keeps its place.
        std::uint64_t count = 0;
        InputFile again(path_);
        const auto chunk = std::make_unique<char[]>(kBufferSize);
        // A seek to 300000 takes reads of at most 262144 and then 37856 bytes. A read may return
        // less, so `at` advances by what arrived.
        for (std::uint64_t at = 0; at < seek_offset_;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, seek_offset_ - at));
            const std::size_t n = again.read(chunk.get(), want);
            if (n == 0) break;
            count += static_cast<std::uint64_t>(std::count(chunk.get(), chunk.get() + n, '\n'));
            at += n;
        }
        lines_before_seek_ = count;  // also right for a seek point inside a line, which continues it
    }
    // With four newlines before the seek point, the first line read after it is number 5.
    return *lines_before_seek_ + line_number_;
}

std::optional<std::string_view> LineReader::next_line() {
    if (!file_) return std::nullopt;
    std::size_t searched = begin_;  // no "\n" in [begin_, searched)
    for (;;) {
        // Fetched again on each pass, because refill may have replaced the buffer.
        const char* base = buffer_.get();
        const auto* newline = static_cast<const char*>(std::memchr(base + searched, '\n', end_ - searched));
        std::size_t take = 0;
        if (newline != nullptr) {
            take = static_cast<std::size_t>(newline - (base + begin_)) + 1;
        } else {
            // Kept as a count, not a position, since refill moves the unread bytes to the front;
            // the next search then covers only the new bytes.
            const std::size_t scanned = end_ - begin_;
            if (refill()) {
                searched = begin_ + scanned;
                continue;
            }
            take = end_ - begin_;  // the last line has no terminator
            if (take == 0) return std::nullopt;
        }
        const std::string_view line(buffer_.get() + begin_, take);
        begin_ += take;
        consumed_ += take;
        ++line_number_;
        // `take` is at least 1 here, so back() has a byte to look at.
        line_ended_ = line.back() == '\n';
        return line;
    }
}

bool LineReader::read_line(std::string& line) {
    const std::optional<std::string_view> next = next_line();
    if (!next) {
        line.clear();
        return false;
    }
    // The copy outlives the next read, unlike the view from next_line.
    line.assign(*next);
    return true;
}

}  // namespace zolt::util
