#pragma once
// GAFF2 types and charges of polymer chains from a typed, capped oligomer of their monomer: the
// oligomer's first copy types the head-end copy of every chain, its middle copy every inner copy
// and its last copy the tail-end copy, atom by atom through the atoms' chain sites. Each copy of
// the oligomer is first made to carry exactly the formal charge of its atoms (the difference
// spread evenly over the copy's atoms), so that every chain carries its formal charge whatever
// its length and the inner copies' charges repeat along it.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "zolt/forcefield/gaff2_typing.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::forcefield {

// Monomer copies of an oligomer: a head end, one inner copy, a tail end.
inline constexpr std::uint32_t kOligomerCopies = 3;

// The capped oligomer of one monomer of a polymer component, laid out as the component's chains
// are (end groups included), its atoms carrying their chain sites.
struct Gaff2Oligomer {
    std::string component;      // how messages name it
    std::string residue;        // the residue name of the copies of its monomer in the chains
    std::uint32_t monomer = 0;  // the chain sites' monomer it stands for
    MoleculeTemplate molecule;
};

// The typed copies of an oligomer: for the head end (0), an inner copy (1) and the tail end (2),
// the type and charge of each atom by its index in the chain sites.
struct Gaff2Units {
    std::array<std::map<std::uint32_t, std::pair<std::string, double>>, 3> sites;
    std::string parameters;  // parmchk2's parameters for the oligomer's types
    std::size_t ignored_parameters = 0;  // as Gaff2Molecule
};

// Types the oligomer as one molecule (type_gaff2_molecule: cached, with the same errors) and
// neutralises each copy as above.
Gaff2Units type_gaff2_units(const Gaff2Oligomer& oligomer, const Gaff2Options& options);

// Types and charges of one chain of at least two copies from the units of its monomers (by
// chain-site monomer). Throws zolt::InternalFault when a chain atom has no counterpart.
Gaff2Molecule chain_from_units(const MoleculeTemplate& chain, const std::map<std::uint32_t, const Gaff2Units*>& units);

// The number of monomer copies of a molecule whose atoms are all chain atoms, else 0.
std::uint32_t chain_copies(const MoleculeTemplate& molecule);

}  // namespace zolt::forcefield
