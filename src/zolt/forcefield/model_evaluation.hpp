#pragma once
// One force evaluation of a ForceFieldModel: every bonded term of the model and the non-bonded
// pairs of a pair list (Lennard-Jones 12-6 by the model's mixing rule, truncated at the cutoff,
// and damped shifted-force Coulomb), split over tasks with private force arrays.
#include <span>
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/energy_terms.hpp"
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/forcefield/pair_list.hpp"
#include "zolt/model/unit_cell.hpp"

namespace zolt::forcefield {

// Energies by term (`torsion` holds propers, impropers and plane restraints, `out_of_plane` the
// last two) and the force on every atom in `forces`. Without a pair list only the bonded terms
// are evaluated. `tasks` splits the work; call it inside the arena that should run it.
EnergyTerms evaluate_model(const ForceFieldModel& model, const UnitCell& cell,
                           std::span<const Eigen::Vector3d> positions, const PairList* pair_list, double cutoff,
                           std::size_t tasks, std::vector<Eigen::Vector3d>& forces);

}  // namespace zolt::forcefield
