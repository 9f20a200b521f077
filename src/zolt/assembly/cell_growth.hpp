#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zolt/assembly/region.hpp"
#include "zolt/construct/polymer_params.hpp"
#include "zolt/model/atom.hpp"
#include "zolt/model/system.hpp"

namespace zolt::assembly {

// One component of a grown cell: its prepared molecule (the monomer of a polymer), and for a
// polymer the chain description; `count` copies (chains for a polymer), each of its own degree
// when `degrees` is given.
struct ComponentToGrow {
    std::string name;
    MoleculeTemplate molecule;
    std::optional<construct::PolymerParams> polymer;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> degrees;  // of each chain of a polymer; empty: every chain has polymer->degree
    Region region;                       // where every atom of the component goes
};

// Fills `system` (cell set, no atoms): every chain is grown monomer by monomer inside the cell
// as a self-avoiding walk, then the small molecules and ions go into the free volume. Chains get
// Gasteiger charges of the whole chain; molecules keep their template's charges. Atoms are
// listed by component in the given order, molecules numbered 1 ... N as residues named after
// their component, positions wrapped into the cell. Every atom of a confined component lies in
// its region, whose fill is reported (components sharing one region together). Prints progress
// and two closing lines to standard output: the closest non-bonded heavy-atom pair (beyond 1-4)
// with the pairs under 2.0 Å, and the closest pair of all atoms (beyond 1-3) with the pairs under
// 1.5 Å. Throws zolt::Error when a chain or a molecule finds no room.
void grow_into_cell(System& system, const std::vector<ComponentToGrow>& components);

}  // namespace zolt::assembly
