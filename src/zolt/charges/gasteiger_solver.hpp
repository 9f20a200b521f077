#pragma once
#include <cstddef>
#include <vector>

#include "zolt/model/atom.hpp"

namespace zolt::charges {

// Iterative partial equalisation of orbital electronegativity (Gasteiger-Marsili).
struct GasteigerSolver {
    std::size_t iterations = 6;
    double damping = 0.5;

    // One charge per atom, in atom order. Starts from the formal charges; in iteration k every bond
    // whose atoms both have parameters moves (chi_hi - chi_lo) * damping^k / chi+_lo from the less to
    // the more electronegative atom, all bonds seeing the charges from the start of the iteration.
    // Bond orders are not read; bonds naming an atom outside the list are ignored.
    std::vector<double> compute_charges(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds) const;
};

}  // namespace zolt::charges
