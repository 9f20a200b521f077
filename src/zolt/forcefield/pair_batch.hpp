#pragma once
#include <cstddef>
#include <vector>

#include "zolt/forcefield/interactions.hpp"

namespace zolt::forcefield {

// The van der Waals and Coulomb terms of many pairs at once, with the pair data laid out one array
// per quantity so that the arithmetic runs as vector instructions. Term for term it computes what
// lj_term and coulomb_term compute for one pair (up to rounding), for pairs already known to lie
// within the cutoff.
struct PairBatch {
    // Inputs, one entry per pair: the separation r = position_i - position_j; the van der Waals
    // distance x, 1 / (0.1 x) and the scaled depth (0 when an atom has no parameters); the
    // Coulomb prefactor 332.0637 q_i q_j s (0 when a charge is below 1e-12 in magnitude).
    std::vector<double> rx, ry, rz, x, inv_close, depth, charge_product;
    // Outputs: the force on atom i divided by |r| (the force is r times it) and the two energies.
    std::vector<double> force_over_r, vdw, coulomb;

    // Room for at least `count` pairs.
    void reserve(std::size_t count);
    // Fills the outputs of the first `count` pairs.
    void compute(std::size_t count, const VdwSwitch& sw, const CoulombShift& shift);
};

}  // namespace zolt::forcefield
