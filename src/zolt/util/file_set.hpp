#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zolt::util {

// Writes several files as one, all or none. Every target is checked first (a folder in its
// place, a NUL byte in its name); every content goes to a temporary file beside its target; then
// the temporary files are renamed over their targets one by one, each replaced file kept aside
// until the whole set is in place. A failure at any step removes the temporary files and puts
// back every target renamed so far, so each target holds its old content (or stays absent).
// Throws zolt::Error with the operating system's text, naming the target.
void write_files_atomic(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace zolt::util
