#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace zolt {

// Where an atom of a polymer chain comes from, set when the chain is laid out and kept by
// placement: the monomer copy along the chain (0 at the head end), which of the chain's monomers
// that copy is (0 for a homopolymer) and the atom's index among that monomer's atoms (end-group
// atoms counted after them). Atoms of other molecules have `unit` kNotInChain.
inline constexpr std::uint32_t kNotInChain = 0xffffffffu;
struct ChainSite {
    std::uint32_t unit = kNotInChain;
    std::uint32_t monomer = 0;
    std::uint32_t atom = 0;
    bool in_chain() const { return unit != kNotInChain; }
};

// One atom of a template or a system.
struct Atom {
    std::string res_name;       // residue name; empty when the source has none
    std::string element;        // element symbol as spelled by the source
    std::string atom_type;      // free-text type label; "XX" means untyped
    std::uint64_t id = 0;       // zero-based identifier (files carry id + 1)
    std::uint64_t res_id = 0;   // one-based residue number, 0 when unassigned
    Eigen::Vector3d position = Eigen::Vector3d::Zero();  // Å
    double charge = 0.0;        // partial charge, e
    float formal_charge = 0.0f; // formal charge, e
    ChainSite chain_site;       // polymer chain atoms only
};

// A bond between atoms i and j (indices into the owner's atom list) with its order
// (1.0 single, 1.5 aromatic, 2.0 double, 3.0 triple).
struct Bond {
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    double order = 1.0;
};

// One molecule: atoms and bonds, no name and no cell.
struct MoleculeTemplate {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
};

// Throws zolt::Error when a bond refers to an atom index outside [0, n_atoms). Every operation
// that reaches atoms through bond indices calls this first.
void check_bond_indices(const std::vector<Bond>& bonds, std::size_t n_atoms);

// For each of `n_atoms` atoms, its bond partners in bond order (each bond listed at both atoms;
// bonds naming an atom index out of range are left out).
std::vector<std::vector<std::size_t>> bond_partners(const std::vector<Bond>& bonds, std::size_t n_atoms);

}  // namespace zolt
