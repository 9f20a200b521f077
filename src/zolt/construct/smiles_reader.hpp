#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::construct {

// How an atom is written: "*", an organic-subset symbol in upper case ("C", "Cl") or in lower
// case ("c"), or a bracket atom ("[13CH3+]").
enum class SmilesAtomKind { Star, Aliphatic, Aromatic, Bracket };

// The symbol written between two atoms (or before a ring-closure number); Elided when none.
// Up is "/", Down is "\".
enum class SmilesBondKind { Elided, Single, Double, Triple, Quadruple, Aromatic, Up, Down };

struct SmilesBond {
    std::size_t partner = 0;  // index of the other atom
    SmilesBondKind kind = SmilesBondKind::Elided;
};

// One atom of a SMILES string. The bracket fields are set only for bracket atoms.
struct SmilesAtom {
    SmilesAtomKind kind = SmilesAtomKind::Aliphatic;
    std::string symbol;                       // as written: "C", "Cl", "c", "se", "*"
    std::optional<std::uint32_t> isotope;     // "[13C]"
    std::string chirality;                    // "", "@", "@@", "@TH1", "@OH30", ...
    std::optional<std::uint8_t> hydrogens;    // "[CH3]": 3, "[CH]": 1; absent when no "H" is written
    std::optional<std::int8_t> charge;        // -15 ... +15; absent when no charge is written
    std::optional<std::uint32_t> atom_class;  // "[CH4:7]"
    std::size_t position = 0;                 // offset of the atom's first character ("[" for brackets)
    // Every bond of the atom in the order it is written around the atom (the bond to the
    // preceding atom, ring closures, then branches and the next atom). Each bond appears at
    // both of its atoms with the same kind; ring closures are resolved.
    std::vector<SmilesBond> bonds;
};

// Reads one SMILES string: the organic subset, bracket atoms (isotope, any element symbol or
// aromatic "b c n o p s se as", chirality, hydrogen count, charge, atom class), bonds
// "- = # $ : / \", branches, ring closures "1" or "%12" with a bond symbol on either side, and
// dot-separated parts. The string is read as given (no trimming); an empty string is refused.
//
// Throws zolt::Error with
//   "Failed to parse SMILES '{}': {}"  for a syntax fault, and
//   "Failed to build graph: {}"         for an unclosed ring, a ring closed on its own atom,
//                                       ring-bond symbols that disagree, or a second bond
//                                       between two atoms.
// Every description names the zero-based character position of the fault.
std::vector<SmilesAtom> read_smiles(std::string_view smiles);

}  // namespace zolt::construct
