#include "zolt/util/file_set.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

namespace zolt::util {
namespace {

// Refuses a target that cannot be replaced by a file, before anything is written.
void check_target(const std::string& path) {
    check_path(path, FileAccess::Writing);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw_os_error(EISDIR, FileAccess::Writing, path);
}

// One target of the set while it is replaced: its new content waiting in `temporary`, and the
// file it replaces kept under `backup` until the whole set is in place.
struct Replacement {
    std::string target, temporary;
    std::optional<std::string> backup;
    bool renamed = false;
};

// Keeps the current file at `r.target`, if any, under a name of its own: a second link where
// the file system has them, else the file itself moved aside. Returns an errno, 0 on success.
int keep_current(Replacement& r) {
    struct stat st {};
    if (::lstat(r.target.c_str(), &st) != 0) return 0;
    const std::string backup = reserve_temporary_beside(r.target, "keep-");
    ::unlink(backup.c_str());
    if (::link(r.target.c_str(), backup.c_str()) != 0 && std::rename(r.target.c_str(), backup.c_str()) != 0) return errno;
    r.backup = backup;
    return 0;
}

// Puts every target back as it was before the set began and removes the temporary files.
void roll_back(std::vector<Replacement>& set) {
    for (auto it = set.rbegin(); it != set.rend(); ++it) {
        if (it->backup) {
            std::rename(it->backup->c_str(), it->target.c_str());
        } else if (it->renamed) {
            ::unlink(it->target.c_str());
        }
        if (!it->renamed) ::unlink(it->temporary.c_str());
    }
}

}  // namespace

void write_files_atomic(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& file : files) check_target(file.first);
    for (const auto& file : files) remove_stale_temporaries(file.first);
    std::vector<Replacement> set;
    try {
        for (const auto& [path, content] : files) set.push_back({path, write_temporary_beside(path, content), {}, false});
    } catch (...) {
        for (const Replacement& r : set) ::unlink(r.temporary.c_str());
        throw;
    }
    try {
        for (Replacement& r : set) {
            int err = keep_current(r);
            if (err == 0 && std::rename(r.temporary.c_str(), r.target.c_str()) != 0) err = errno;
            if (err != 0) throw_os_error(err, FileAccess::Writing, r.target);
            r.renamed = true;
        }
    } catch (...) {
        roll_back(set);
        throw;
    }
    for (const Replacement& r : set) {
        if (r.backup) ::unlink(r.backup->c_str());
    }
}

}  // namespace zolt::util
