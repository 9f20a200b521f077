#pragma once
// The per-term constants of the UFF bonded terms (natural lengths, force constants, angle
// coefficients, torsion barriers), derived once for a set of parameters and bonds and reused by
// every evaluation until either changes.
#include <cstddef>
#include <optional>
#include <vector>

#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/topology.hpp"

namespace zolt::forcefield {

struct BondConstants {
    double r0, k;
};

struct BondedConstants {
    // Per bond; empty when an atom of the bond has no parameter row.
    std::vector<std::optional<BondConstants>> bonds;
    std::vector<std::optional<TorsionBarrier>> barriers;
    // The angles about each centre j, pairs (p, q) of its adjacency slots with p < q in the order
    // p, then q; angle_start[j] is the first of centre j's.
    std::vector<std::optional<AngleCoefficients>> angles;
    std::vector<std::size_t> angle_start;
};

BondedConstants bonded_constants(const std::vector<TypedBond>& bonds, const std::vector<const UffParams*>& params,
                                 const Adjacency& adjacency);

}  // namespace zolt::forcefield
