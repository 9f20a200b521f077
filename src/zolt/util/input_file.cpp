#include "zolt/util/input_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <zlib.h>

#include "zolt/util/file.hpp"

namespace zolt::util {
namespace {

// The decompressor's own buffer: large reads keep inflate calls few.
constexpr unsigned kGzipBuffer = 1u << 17;

gzFile handle(void* gz) { return static_cast<gzFile>(gz); }

[[noreturn]] void throw_gz_error(void* gz, const std::string& path) {
    int code = Z_OK;
    const char* text = gzerror(handle(gz), &code);
    if (code == Z_ERRNO) throw_os_error(errno, FileAccess::Reading, path);
    throw_file_error(text != nullptr && *text != '\0' ? text : "the compressed data are corrupt", FileAccess::Reading, path);
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    check_path(path, FileAccess::Reading);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw_os_error(errno, FileAccess::Reading, path_);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw_os_error(EISDIR, FileAccess::Reading, path_);
    }
    // A file that does not start with the gzip magic bytes is read directly, with no copy
    // through the decompressor's buffer. A pipe, which cannot be peeked at, goes through the
    // decompressor, which tells the two apart as it reads.
    unsigned char magic[2] = {0, 0};
    const ssize_t got = ::pread(fd, magic, 2, 0);
    if (got < 0 && errno != ESPIPE) {
        const int error = errno;
        ::close(fd);
        throw_os_error(error, FileAccess::Reading, path_);
    }
    if (got >= 0 && (got < 2 || magic[0] != 0x1f || magic[1] != 0x8b)) {
        fd_ = fd;
        return;
    }
    gz_ = gzdopen(fd, "rb");
    if (gz_ == nullptr) {
        ::close(fd);
        throw_os_error(ENOMEM, FileAccess::Reading, path_);
    }
    gzbuffer(handle(gz_), kGzipBuffer);
}

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), gz_(std::exchange(other.gz_, nullptr)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        gz_ = std::exchange(other.gz_, nullptr);
    }
    return *this;
}

void InputFile::close() {
    if (gz_ != nullptr) gzclose_r(handle(gz_));
    if (fd_ >= 0) ::close(fd_);
    gz_ = nullptr;
    fd_ = -1;
}

std::size_t InputFile::read(char* out, std::size_t size) {
    if (fd_ >= 0) {
        for (;;) {
            const ssize_t n = ::read(fd_, out, std::min<std::size_t>(size, std::numeric_limits<int>::max()));
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw_os_error(errno, FileAccess::Reading, path_);
        }
    }
    if (gz_ == nullptr) return 0;
    const auto want = static_cast<unsigned>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    const int n = gzread(handle(gz_), out, want);
    if (n < 0) throw_gz_error(gz_, path_);
    if (n == 0) {
        // A stream cut short reads as an end of file, with the error kept for this check.
        int code = Z_OK;
        gzerror(handle(gz_), &code);
        if (code != Z_OK && code != Z_BUF_ERROR) throw_gz_error(gz_, path_);
        if (code == Z_BUF_ERROR) throw_file_error("the compressed file ends early (truncated)", FileAccess::Reading, path_);
    }
    return static_cast<std::size_t>(n);
}

void InputFile::seek(std::uint64_t offset) {
    if (fd_ >= 0) {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw_os_error(errno, FileAccess::Reading, path_);
        return;
    }
    if (gz_ == nullptr) return;
    if (gzseek(handle(gz_), static_cast<z_off_t>(offset), SEEK_SET) < 0) throw_gz_error(gz_, path_);
}

}  // namespace zolt::util
