// File access for the Python classes, with their OSError messages.
#pragma once
#include <string>

namespace zolt::py_files {

// "Failed to read file: {}" as OSError on failure (also for text that is not UTF-8).
std::string read_text(const std::string& path);
// "Failed to write file: {}" as OSError on failure; an existing file is replaced atomically.
void write_text(const std::string& path, const std::string& text);
// The lower-cased part after the last dot of the file name; empty when there is none.
std::string extension_of(const std::string& path);

}  // namespace zolt::py_files
