#pragma once
// Helpers of the fixed-column writers (PDB, .gro).
#include <cstddef>
#include <string>
#include <string_view>

namespace zolt::io {

// A name cut to at most `width` bytes. Throws zolt::Error "{what} '{name}' is not ASCII ..."
// for a name with bytes beyond ASCII, which fixed-column readers cannot count.
std::string fixed_width_name(std::string_view name, std::size_t width, std::string_view what);

// A number formatted with 3 decimals that must fit `width` columns; throws zolt::Error naming
// the format and the value otherwise.
std::string fixed_width_coordinate(double value, std::size_t width, std::string_view format);

}  // namespace zolt::io
