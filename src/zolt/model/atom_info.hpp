#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zolt {

// What a selection query can see of one trajectory atom.
struct AtomInfo {
    std::string element;        // element symbol or label; compared ignoring ASCII case
    std::string res_name;       // residue name; compared ignoring ASCII case
    std::uint64_t index = 0;    // zero-based index in the trajectory arrays
    std::uint64_t type_id = 0;  // numeric atom type
    std::uint64_t molecule = 0; // molecule id (dump "mol" column, .gro residue number); 0: none
    std::uint64_t id = 0;       // the file's atom id (dump "id" column, data file); 0: none
    double mass = 0.0;          // amu from a topology; 0: take the element's mass
};

// Atom pairs joined by a bond, as indices into an atom list.
using BondPairs = std::vector<std::array<std::uint64_t, 2>>;

// Atom records and bonds read from a topology file (a LAMMPS data file, a MOL2 file), in the
// order of the trajectory's atoms: ascending id when the file carries ids.
struct AtomTopology {
    std::vector<AtomInfo> atoms;
    BondPairs bonds;
};

}  // namespace zolt
