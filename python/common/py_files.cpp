/*
 * Wraps the core's file functions for the Python classes: a zolt::Error from reading or writing
 * becomes OSError with a prefix that tells which failed, and other exceptions pass through
 * unchanged.
 */
#include "common/py_files.hpp"

#include "common/args.hpp"
#include "common/errors.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/path.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_files {

std::string read_text(const std::string& path) {
    return py_errors::with_prefix(PyExc_OSError, "Failed to read file: ", [&] { return util::read_text_file(path); });
}

void write_text(const std::string& path, const std::string& text) {
    py_errors::with_prefix(PyExc_OSError, "Failed to write file: ", [&] { util::write_file_atomic(path, text); });
}

std::string extension_of(const std::string& path) { return util::to_lower(util::file_extension(path)); }

}  // namespace zolt::py_files
