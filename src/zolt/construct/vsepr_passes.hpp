#pragma once
#include <vector>

#include "zolt/construct/vsepr_geometry.hpp"
#include "zolt/construct/vsepr_neighbours.hpp"
#include "zolt/construct/vsepr_pair_search.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::construct {

// The restoring forces of one sweep. Each pass reads the positions and adds into `forces`
// (one entry per atom); bond indices must be valid.

// Target bond length in Å: (r_i + r_j) / 100 times 0.82 for order >= 3, 0.88 for [2, 3), 0.92 for
// [1.5, 2) and 1.0 below, the order taken as a 32-bit float; radii in pm.
double bond_target_length(double radius_i_pm, double radius_j_pm, double order);

// Target length of every bond from the atoms' elements.
std::vector<double> bond_target_lengths(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds);

// Each bond pulls or pushes its atoms with 1.2 (target - length) along the bond; bonds of 0.001 Å
// or shorter are skipped.
void apply_bond_constraints(const Positions& positions, Positions& forces, const std::vector<Bond>& bonds,
                            const std::vector<double>& target_lengths);

// For every pair of neighbours (a, b) of a centre, a and b are pushed apart or drawn together with
// 0.2 (T - D), where D is their distance and T the distance the law of cosines gives for the
// current bond lengths at the centre's target angle. The centre feels nothing.
void apply_angle_constraints(const Positions& positions, Positions& forces, const NeighbourLists& neighbours,
                             const std::vector<Geometry>& geometry);

// A trigonal centre with exactly three neighbours is pushed towards their plane with 0.5 times its
// height above it; each neighbour takes 0.333 of the opposite push.
void apply_planarity_constraints(const Positions& positions, Positions& forces, const NeighbourLists& neighbours,
                                 const std::vector<Geometry>& geometry);

// Across every bond of order >= 1.5 between two trigonal atoms, each dihedral i-j-k-l feels 0.05
// times its sine along the two plane normals; coplanar (cis or trans) quadruples feel nothing.
void apply_torsion_constraints(const Positions& positions, Positions& forces, const std::vector<Bond>& bonds,
                               const NeighbourLists& neighbours, const std::vector<Geometry>& geometry);

// Atoms that are neither bonded nor share a neighbour and lie between 0.01 and 1.2 Å apart are
// pushed apart with 0.8 (1.2 - r)^2 each.
void apply_repulsion_constraints(const Positions& positions, Positions& forces, const NeighbourLists& neighbours,
                                 ClosePairFinder& finder, PairSearch search);

}  // namespace zolt::construct
