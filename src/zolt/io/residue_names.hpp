#pragma once
// Residue names as a fixed-column format holds them, each distinct name kept distinct.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zolt/model/system.hpp"

namespace zolt::io {

// The name each residue name of a system is written as in a column of `width` bytes (upper case
// when the format writes upper case; an empty name is written "RES"). A name keeps its cut form
// (its first `width` bytes) unless another name's cut form is the same: then names that fit the
// column keep theirs first, and the others in atom order, and a later one ends in the smallest
// number that makes it distinct ("STYRENE" -> "STYRE", "STYRENX" -> "STYR2" in 5 columns). One
// warning line through the logger says how such names were written, so every file written from
// the same names (a .gro beside its .top) uses the same column and the reader is told.
// Throws zolt::Error for a name with bytes beyond ASCII, or when no distinct name is left.
class ResidueNameColumn {
public:
    ResidueNameColumn(const System& system, std::size_t width, bool upper, std::string_view format);

    // The written name of `atom`'s residue (an atom of the system the column was made for).
    const std::string& of(const Atom& atom) const;

private:
    std::unordered_map<std::string, std::string> written_;
};

}  // namespace zolt::io
