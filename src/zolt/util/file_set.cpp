#include "zolt/util/file_set.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/hash.hpp"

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
    std::string target;
    HeldTemporary temporary;
    std::optional<HeldTemporary> backup;
    bool renamed = false;
};

// Puts every target back as it was before the set began and removes the temporary files.
void roll_back(std::vector<Replacement>& set) {
    for (auto it = set.rbegin(); it != set.rend(); ++it) {
        if (it->backup) {
            std::rename(it->backup->path().c_str(), it->target.c_str());
        } else if (it->renamed) {
            ::unlink(it->target.c_str());
        }
        if (!it->renamed) ::unlink(it->temporary.path().c_str());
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
        for (const Replacement& r : set) ::unlink(r.temporary.path().c_str());
        throw;
    }
    try {
        for (Replacement& r : set) {
            r.backup = keep_beside(r.target);
            if (std::rename(r.temporary.path().c_str(), r.target.c_str()) != 0) {
                throw_os_error(errno, FileAccess::Writing, r.target);
            }
            r.renamed = true;
        }
    } catch (...) {
        roll_back(set);
        throw;
    }
    for (const Replacement& r : set) {
        if (r.backup) ::unlink(r.backup->path().c_str());
    }
}

std::string file_set_identifier(const std::vector<std::string_view>& texts) {
    Fnv1a h;
    for (std::string_view text : texts) {
        // Each text's length first, so that moving bytes from one text to the next changes the hash.
        char length[8];
        for (int k = 0; k < 8; ++k) length[k] = static_cast<char>(text.size() >> (8 * k));
        h.add(std::string_view(length, 8));
        h.add(text);
    }
    return fmt::format("zolt_set_{:016x}", h.value);
}

}  // namespace zolt::util
