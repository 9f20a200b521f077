#include "zolt/util/line_reader.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

namespace zolt::util {
LineReader::LineReader(const std::string& path) : path_(path) {
    check_path(path, FileAccess::Reading);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw_os_error(errno, FileAccess::Reading, path_);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        close();
        throw_os_error(EISDIR, FileAccess::Reading, path_);
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

LineReader::~LineReader() { close(); }

LineReader::LineReader(LineReader&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      consumed_(other.consumed_),
      line_number_(other.line_number_),
      seek_offset_(other.seek_offset_),
      lines_before_seek_(other.lines_before_seek_) {}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        begin_ = other.begin_;
        end_ = other.end_;
        consumed_ = other.consumed_;
        line_number_ = other.line_number_;
        seek_offset_ = other.seek_offset_;
        lines_before_seek_ = other.lines_before_seek_;
    }
    return *this;
}

void LineReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.reset();
}

bool LineReader::refill() {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), kBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno, FileAccess::Reading, path_);
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        return n > 0;
    }
}

void LineReader::seek(std::uint64_t offset) {
    if (fd_ < 0) return;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw_os_error(errno, FileAccess::Reading, path_);
    begin_ = end_ = 0;
    consumed_ = offset;
    line_number_ = 0;
    seek_offset_ = offset;
    lines_before_seek_.reset();
}

bool LineReader::at_line_start() const {
    if (consumed_ == 0) return true;
    if (fd_ < 0) return false;
    char before = 0;
    return ::pread(fd_, &before, 1, static_cast<off_t>(consumed_ - 1)) == 1 && before == '\n';
}

std::uint64_t LineReader::line_number() const {
    if (seek_offset_ == 0 || fd_ < 0) return line_number_;
    if (!lines_before_seek_) {
        // Line ends before the seek point, read with pread so the reading position stays.
        std::uint64_t count = 0;
        const auto chunk = std::make_unique<char[]>(kBufferSize);
        for (std::uint64_t at = 0; at < seek_offset_;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, seek_offset_ - at));
            const ssize_t n = ::pread(fd_, chunk.get(), want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t k = 0; k < n; ++k) count += chunk[static_cast<std::size_t>(k)] == '\n';
            at += static_cast<std::uint64_t>(n);
        }
        lines_before_seek_ = count;  // also right for a seek point inside a line, which continues it
    }
    return *lines_before_seek_ + line_number_;
}

bool LineReader::read_line(std::string& line) {
    line.clear();
    if (fd_ < 0) return false;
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
