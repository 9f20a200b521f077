#pragma once
#include <string>
#include <string_view>

#include "zolt/model/atom.hpp"

namespace zolt::io {

// Reads V2000 MOL text, or the first record of SD text (everything before the first "$$$$").
// Every atom gets the trimmed title line as `res_name` and the type "XX". Throws zolt::Error on a
// missing or V3000 counts line, a block cut short, a bad coordinate (the float parser's message),
// a coordinate that is not finite, a column boundary inside a multi-byte character, and a bond
// whose atom number is 0, not a number, or beyond the atoms read. The error's cause names the
// line and `source` (the file the text came from, when given).
MoleculeTemplate parse_mol(std::string_view text, std::string_view source = {});

// V2000 MOL text of a template with `name` as its title line.
// Throws zolt::Error for more than kMaxMolEntries atoms or bonds, which the format cannot hold.
std::string write_mol(const MoleculeTemplate& mol, std::string_view name);
inline constexpr std::size_t kMaxMolEntries = 999;

}  // namespace zolt::io
