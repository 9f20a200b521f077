#pragma once
#include <string>
#include <string_view>

namespace zolt::util {

// The whole file as bytes. Throws zolt::Error with the operating system's text.
std::string read_file(const std::string& path);

// The whole file, which must be UTF-8. Throws zolt::Error with the operating system's text or
// "stream did not contain valid UTF-8 (invalid byte at offset N)".
std::string read_text_file(const std::string& path);

// Writes `content` to a temporary file beside `path` and renames it over `path`, so a failed
// write never leaves an existing file truncated. Throws zolt::Error with the operating system's text.
void write_file_atomic(const std::string& path, std::string_view content);

// The part of the path's last component after its last dot, as written; empty when there is
// no dot or the only one starts the name (".mol2").
std::string file_extension(std::string_view path);

}  // namespace zolt::util
