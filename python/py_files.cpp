/*
 * Moves whole text files between disk and the Python layer, raising OSError with a prefix that
 * says which step failed, and derives the format suffix from a path.
 */
#include "py_files.hpp"

#include "args.hpp"
#include "errors.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_files {

std::string read_text(const std::string& path) {
    return py_errors::with_prefix(PyExc_OSError, "Failed to read file: ", [&] { return util::read_text_file(path); });
}

void write_text(const std::string& path, const std::string& text) {
    py_errors::with_prefix(PyExc_OSError, "Failed to write file: ", [&] { util::write_file_atomic(path, text); });
}

std::string extension_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    // A name that only starts with a dot has no extension: ".mol2" gives "", "a.b.MOL2" gives
    // "mol2".
    if (dot == std::string::npos || dot == 0) return "";
    return util::to_lower(file.substr(dot + 1));
}

}  // namespace zolt::py_files
