#include "zolt/util/file_set.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

namespace zolt::util {
namespace {

// A fresh, empty file of a unique name in the directory of `path`.
std::string reserve_temporary_beside(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = (slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1)) +
                       ".zolt-set-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw_os_error(errno, FileAccess::Writing, path);
    ::close(fd);
    return name;
}

// Gives the temporary file the permissions of the file it replaces, or those of a new file.
void match_target_mode(const std::string& temporary, const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        ::chmod(temporary.c_str(), st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temporary.c_str(), 0666 & ~mask);
    }
}

}  // namespace

void write_files_atomic(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> temporaries;
    const auto remove_temporaries = [&] {
        for (const std::string& t : temporaries) ::unlink(t.c_str());
    };
    try {
        for (const auto& [path, content] : files) {
            temporaries.push_back(reserve_temporary_beside(path));
            write_file_atomic(temporaries.back(), content);
            match_target_mode(temporaries.back(), path);
        }
    } catch (...) {
        remove_temporaries();
        throw;
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (std::rename(temporaries[f].c_str(), files[f].first.c_str()) != 0) {
            const int err = errno;
            for (std::size_t g = f; g < files.size(); ++g) ::unlink(temporaries[g].c_str());
            throw_os_error(err, FileAccess::Writing, files[f].first);
        }
    }
}

}  // namespace zolt::util
