#include "zolt/util/file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/path.hpp"
#include "zolt/util/text.hpp"

namespace zolt::util {
namespace {

// Throws zolt::Error `message` with the cause "while reading WHAT" (or writing).
[[noreturn]] void throw_with_cause(const std::string& message, FileAccess access, const std::string& what) {
    try {
        throw Error(fmt::format("while {} {}", access == FileAccess::Reading ? "reading" : "writing", what));
    } catch (const Error&) {
        std::throw_with_nested(Error(message));
    }
}

}  // namespace

void throw_file_error(const std::string& message, FileAccess access, const std::string& path) {
    throw_with_cause(message, access, quoted(path));
}

void throw_os_error(int errno_value, FileAccess access, const std::string& path) {
    throw_file_error(fmt::format("{} (os error {})", std::strerror(errno_value), errno_value), access, path);
}

void check_writable_folder(const std::string& path) {
    const std::string folder = beside(path, ".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw_os_error(errno, FileAccess::Writing, path);
    if (!S_ISDIR(st.st_mode)) throw_os_error(ENOTDIR, FileAccess::Writing, path);
    if (::access(folder.c_str(), W_OK) != 0) throw_os_error(errno, FileAccess::Writing, path);
}

std::string read_file(const std::string& path) {
    check_path(path, FileAccess::Reading);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw_os_error(errno, FileAccess::Reading, path);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw_os_error(EISDIR, FileAccess::Reading, path);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw_os_error(err, FileAccess::Reading, path);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::string read_text_file(const std::string& path) {
    std::string content = read_file(path);
    if (const auto bad = find_invalid_utf8(content)) {
        throw_file_error(fmt::format("stream did not contain valid UTF-8 (invalid byte at offset {})", *bad),
                         FileAccess::Reading, path);
    }
    return content;
}

std::string read_text_file_as(const std::string& path, const std::string& what) {
    try {
        return read_text_file(path);
    } catch (const Error& e) {
        throw_with_cause(e.what(), FileAccess::Reading, what);
    }
}

void check_path(const std::string& path, FileAccess access) {
    if (path.find('\0') != std::string::npos) throw_file_error("The file name contains a NUL byte", access, path);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".zolt-";
constexpr std::string_view kTemporaryKinds[] = {"write-", "set-", "keep-"};
constexpr std::size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX
// Age after which a temporary file that cannot be tested for a holder counts as left over.
constexpr std::time_t kStaleSeconds = 3600;

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string temporary_pattern(const std::string& target, std::string_view kind) {
    return folder_of(target) + std::string(kTemporaryPrefix) + std::string(kind) + "XXXXXX";
}

// True for a name our writers give temporary files: ".zolt-" KIND "XXXXXX".
bool is_temporary_name(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return false;
    name.remove_prefix(kTemporaryPrefix.size());
    for (std::string_view kind : kTemporaryKinds) {
        if (name.starts_with(kind) && name.size() == kind.size() + kTemporarySuffix) return true;
    }
    return false;
}

void set_new_file_mode(int fd, const std::string& target) {
    // The permissions a newly created file would get, or those of the file replaced.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
}

bool same_file(int fd, const std::string& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of the regular file at `path` (read-only, else write-only: opening changes
// nothing), -1 when it cannot be opened.
int open_for_lock(const std::string& path) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags);
    return fd;
}

enum class Hold { Held, Gone, Unsupported };

// Takes a shared lock on `fd`, the file named `path`. A sweep that found the file without a
// holder may have removed the name just before: then the file is gone and the caller starts over.
Hold hold(int fd, const std::string& path) {
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) return Hold::Unsupported;
    }
    return same_file(fd, path) ? Hold::Held : Hold::Gone;
}

// Removes the temporary file `path` when the process that made it no longer runs: no process
// holds it, or, where that cannot be told, it is more than an hour old.
void remove_if_left_over(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    const bool old = std::time(nullptr) - st.st_mtime > kStaleSeconds;
    if (!S_ISREG(st.st_mode)) {
        if (S_ISLNK(st.st_mode) && old) ::unlink(path.c_str());  // a kept symbolic link
        return;
    }
    const int fd = open_for_lock(path);
    if (fd < 0) {
        if (old) ::unlink(path.c_str());
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (same_file(fd, path)) ::unlink(path.c_str());
    } else if (errno != EWOULDBLOCK && old) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

}  // namespace

HeldTemporary::HeldTemporary(HeldTemporary&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

HeldTemporary& HeldTemporary::operator=(HeldTemporary&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

HeldTemporary::~HeldTemporary() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void remove_stale_temporaries(const std::string& target) {
    const std::string folder = folder_of(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (is_temporary_name(entry->d_name)) remove_if_left_over(folder + entry->d_name);
    }
    ::closedir(dir);
}

HeldTemporary write_temporary_beside(const std::string& target, std::string_view content) {
    check_path(target, FileAccess::Writing);
    std::string name;
    int fd = -1;
    for (;;) {
        name = temporary_pattern(target, "write-");
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) throw_os_error(errno, FileAccess::Writing, target);
        if (hold(fd, name) != Hold::Gone) break;
        ::close(fd);
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(name.c_str());
        throw_os_error(err, FileAccess::Writing, target);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    set_new_file_mode(fd, target);
    // The hold lives on in a second descriptor of the same open file; closing the first still
    // reports a write the file system could not complete (NFS reports them on close).
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::close(held);
        ::unlink(name.c_str());
        throw_os_error(err, FileAccess::Writing, target);
    }
    return HeldTemporary(std::move(name), held);
}

std::optional<HeldTemporary> keep_beside(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return std::nullopt;
    for (;;) {
        // A fresh name: mkstemp reserves it, the link takes its place.
        std::string name = temporary_pattern(target, "keep-");
        const int reserved = ::mkostemp(name.data(), O_CLOEXEC);
        if (reserved < 0) throw_os_error(errno, FileAccess::Writing, target);
        ::close(reserved);
        ::unlink(name.c_str());
        if (::link(target.c_str(), name.c_str()) != 0) {
            if (errno == EEXIST) continue;
            if (std::rename(target.c_str(), name.c_str()) != 0) throw_os_error(errno, FileAccess::Writing, target);
        }
        if (!S_ISREG(st.st_mode)) return HeldTemporary(std::move(name), -1);
        const int fd = open_for_lock(name);
        if (fd < 0) return HeldTemporary(std::move(name), -1);
        if (hold(fd, name) != Hold::Gone) return HeldTemporary(std::move(name), fd);
        // Removed by a sweep between the link and the lock: the target still has its file.
        ::close(fd);
    }
}

void write_file_atomic(const std::string& path, std::string_view content) {
    check_path(path, FileAccess::Writing);
    remove_stale_temporaries(path);
    const HeldTemporary temporary = write_temporary_beside(path, content);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.path().c_str());
        throw_os_error(err, FileAccess::Writing, path);
    }
}

}  // namespace zolt::util
