#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zolt::util {

// Writes several files as one: every content goes to a temporary file beside its target first,
// and only when all of them are written are they renamed over their targets. A failed write
// removes the temporary files and leaves every target as it was. Throws zolt::Error with the
// operating system's text.
void write_files_atomic(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace zolt::util
