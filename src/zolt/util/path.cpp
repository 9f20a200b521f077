/*
 * Splits paths at the last '/' by text alone, without touching the file system.
 */
#include "zolt/util/path.hpp"

namespace zolt::util {

std::string file_extension(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // Searching within `name` keeps a dot in a folder from counting: "a.b/c" has no extension. A
    // trailing dot also gives an empty one.
    return dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot + 1));
}

std::string beside(std::string_view base_path, std::string_view file) {
    if (!file.empty() && file.front() == '/') return std::string(file);
    const auto slash = base_path.find_last_of('/');
    if (slash == std::string_view::npos) return std::string(file);
    // The slash stays with the folder part, so "/a" as base gives "/" plus `file`.
    return std::string(base_path.substr(0, slash + 1)) + std::string(file);
}

}  // namespace zolt::util
