#pragma once
#include <string>
#include <string_view>

namespace zolt::util {

// The part of the file name after its last dot, as written; empty when the name has no dot or
// only a leading one ("archive.tar.gz" -> "gz", ".bashrc" -> "").
std::string file_extension(std::string_view path);

// `file` resolved against the folder of `base_path`: an absolute `file` is kept, a base without
// a folder leaves `file` relative to the current folder.
std::string beside(std::string_view base_path, std::string_view file);

}  // namespace zolt::util
