#include "zolt/util/line_reader.hpp"

#include <cstring>
#include <utility>

namespace zolt::util {
LineReader::LineReader(const std::string& path) : file_(std::in_place, path) {
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

LineReader::~LineReader() { close(); }

LineReader::LineReader(LineReader&& other) noexcept
    : file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      consumed_(other.consumed_),
      line_number_(other.line_number_) {
    other.file_.reset();
}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::move(other.file_);
        other.file_.reset();
        buffer_ = std::move(other.buffer_);
        begin_ = other.begin_;
        end_ = other.end_;
        consumed_ = other.consumed_;
        line_number_ = other.line_number_;
    }
    return *this;
}

void LineReader::close() {
    file_.reset();
    buffer_.reset();
}

bool LineReader::refill() {
    begin_ = 0;
    end_ = file_->read(buffer_.get(), kBufferSize);
    return end_ > 0;
}

void LineReader::seek(std::uint64_t offset) {
    if (!file_) return;
    file_->seek(offset);
    begin_ = end_ = 0;
    consumed_ = offset;
    line_number_ = 0;
}

bool LineReader::read_line(std::string& line) {
    line.clear();
    if (!file_) return false;
    for (;;) {
        if (begin_ == end_ && !refill()) break;
        const char* start = buffer_.get() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        if (newline != nullptr) {
            const auto take = static_cast<std::size_t>(newline - start) + 1;
            line.append(start, take);
            begin_ += take;
            break;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
    }
    if (line.empty()) return false;
    consumed_ += line.size();
    ++line_number_;
    return true;
}

}  // namespace zolt::util
