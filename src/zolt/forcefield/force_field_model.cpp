#include "zolt/forcefield/force_field_model.hpp"

#include <cmath>

namespace zolt::forcefield {

double ForceFieldModel::epsilon(std::size_t type_i, std::size_t type_j) const {
    return std::sqrt(atom_types[type_i].epsilon * atom_types[type_j].epsilon);
}

double ForceFieldModel::sigma(std::size_t type_i, std::size_t type_j) const {
    const double si = atom_types[type_i].sigma, sj = atom_types[type_j].sigma;
    return pairs.mixing == MixingRule::Geometric ? std::sqrt(si * sj) : 0.5 * (si + sj);
}

}  // namespace zolt::forcefield
