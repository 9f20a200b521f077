#include "zolt/util/file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/path.hpp"
#include "zolt/util/text.hpp"

namespace zolt::util {
void throw_file_error(const std::string& message, FileAccess access, const std::string& path) {
    try {
        throw Error(fmt::format("while {} {}", access == FileAccess::Reading ? "reading" : "writing", quoted(path)));
    } catch (const Error&) {
        std::throw_with_nested(Error(message));
    }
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

void check_path(const std::string& path, FileAccess access) {
    if (path.find('\0') != std::string::npos) throw_file_error("The file name contains a NUL byte", access, path);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".zolt-";
constexpr std::string_view kTemporaryKinds[] = {"write-", "set-", "keep-"};
constexpr std::size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX
constexpr std::time_t kStaleSeconds = 3600;

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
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

}  // namespace

void remove_stale_temporaries(const std::string& target) {
    const std::string folder = folder_of(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_name(entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleSeconds) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

std::string reserve_temporary_beside(const std::string& target, std::string_view kind) {
    std::string name = folder_of(target) + std::string(kTemporaryPrefix) + std::string(kind) + "XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw_os_error(errno, FileAccess::Writing, target);
    ::close(fd);
    return name;
}

std::string write_temporary_beside(const std::string& target, std::string_view content) {
    check_path(target, FileAccess::Writing);
    std::string tmpl = folder_of(target) + std::string(kTemporaryPrefix) + "write-XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw_os_error(errno, FileAccess::Writing, target);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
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
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        throw_os_error(err, FileAccess::Writing, target);
    }
    return tmpl;
}

void write_file_atomic(const std::string& path, std::string_view content) {
    check_path(path, FileAccess::Writing);
    remove_stale_temporaries(path);
    const std::string temporary = write_temporary_beside(path, content);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        throw_os_error(err, FileAccess::Writing, path);
    }
}

}  // namespace zolt::util
