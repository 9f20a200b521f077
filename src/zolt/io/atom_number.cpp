/*
 * Converts one-based atom numbers to zero-based indices, refusing 0 because subtracting 1 would
 * wrap to the largest 64-bit value.
 */
#include "zolt/io/atom_number.hpp"

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"

namespace zolt::io {

std::uint64_t index_from_atom_number(std::string_view token) {
    const std::uint64_t number = util::parse_u64(token);
    if (number == 0) throw Error("atom number 0 is not allowed: atoms are numbered from 1");
    return number - 1;
}

}  // namespace zolt::io
