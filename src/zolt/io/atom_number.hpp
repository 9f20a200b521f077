#pragma once
#include <cstdint>
#include <string_view>

namespace zolt::io {

// A one-based atom number from a file as a zero-based index. Throws zolt::Error with the number
// parser's message when the text is no unsigned integer, and a message of its own for 0.
std::uint64_t index_from_atom_number(std::string_view token);

}  // namespace zolt::io
