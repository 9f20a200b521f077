#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolt::util {

// Writes several files as one, all or none. Every target is checked first (a folder in its
// place, a NUL byte in its name); every content goes to a temporary file beside its target; then
// the temporary files are renamed over their targets one by one, in the order given, each
// replaced file kept aside until the whole set is in place. A failure at any step removes the
// temporary files and puts back every target renamed so far, so each target holds its old
// content (or stays absent). Throws zolt::Error with the operating system's text, naming the
// target.
//
// A process killed during the renames leaves some targets new and the rest old. Writers make
// that visible: every file of a set carries the set's identifier (file_set_identifier), and the
// file that reads the others comes last and checks theirs, so that until it is renamed the set
// reads as mixed, never as whole.
void write_files_atomic(const std::vector<std::pair<std::string, std::string>>& files);

// The identifier of a set of files written together, from their texts before it is put in:
// "zolt_set_" and 16 hexadecimal digits of a 64-bit FNV-1a hash of the texts. Equal texts give
// equal identifiers; letters, digits and underscores only, so that input languages can compare
// it as a word.
std::string file_set_identifier(const std::vector<std::string_view>& texts);

}  // namespace zolt::util
