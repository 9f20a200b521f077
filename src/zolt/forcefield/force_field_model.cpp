/*
 * Mixes the Lennard-Jones parameters of two atom types and derives the constants that bring the
 * damped Coulomb energy and force to zero at the cutoff.
 */
#include "zolt/forcefield/force_field_model.hpp"

#include <cmath>
#include <numbers>

namespace zolt::forcefield {

double ForceFieldModel::epsilon(std::size_t type_i, std::size_t type_j) const {
    return std::sqrt(atom_types[type_i].epsilon * atom_types[type_j].epsilon);
}

double ForceFieldModel::sigma(std::size_t type_i, std::size_t type_j) const {
    const double si = atom_types[type_i].sigma, sj = atom_types[type_j].sigma;
    return pairs.mixing == MixingRule::Geometric ? std::sqrt(si * sj) : 0.5 * (si + sj);
}

Electrostatics::Shift Electrostatics::shift(double cutoff) const {
    const double erfc_c = std::erfc(alpha * cutoff);
    // The second value is minus the slope of erfc(alpha r)/r at the cutoff; both divide by cutoff,
    // which must be positive.
    return {erfc_c / cutoff,
            erfc_c / (cutoff * cutoff) + 2.0 * alpha / std::sqrt(std::numbers::pi) * std::exp(-alpha * alpha * cutoff * cutoff) / cutoff};
}

}  // namespace zolt::forcefield
