#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/forcefield/typed_system.hpp"

namespace zolt::forcefield {

// An energy with 4 decimals, or in scientific form ("1.2346e10") when its magnitude is at least 1e10.
std::string format_energy(double energy);

// One row of the progress table: iteration, Fmax, FRMS, energy, status.
std::string progress_line(std::size_t iteration, double fmax, double frms, double energy, std::string_view status);

// The closest pair i < j by minimum-image distance; ties keep the first pair in (i, j) order.
// With fewer than two atoms: (0, 0) at the largest finite double.
struct ClosestPair {
    std::size_t i = 0;
    std::size_t j = 0;
    double distance = 0.0;
};
ClosestPair closest_pair(const TypedSystem& system, double cutoff);

// Bonds between parameterised atoms longer than 1.3 times their natural length, in bond order.
struct AbnormalBond {
    std::size_t i, j;
    double length, natural;
};
std::vector<AbnormalBond> abnormal_bonds(TypedSystem& system);

}  // namespace zolt::forcefield
