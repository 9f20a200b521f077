#include "zolt/forcefield/typed_system.hpp"

#include <algorithm>

namespace zolt::forcefield {

TypedSystem::TypedSystem(std::vector<TypedAtom> atoms_in, std::vector<TypedBond> bonds_in, UnitCell cell_in)
    : cell(std::move(cell_in)), atoms(std::move(atoms_in)), bonds(std::move(bonds_in)) {
    auto_assign_uff_types();
}

const std::vector<const UffParams*>& TypedSystem::atom_params() {
    if (params_.size() != atoms.size()) {
        params_.assign(atoms.size(), nullptr);
        params_labels_.assign(atoms.size(), std::string());
        for (std::size_t a = 0; a < atoms.size(); ++a) {
            params_[a] = get_uff_params(atoms[a].uff_type);
            params_labels_[a] = atoms[a].uff_type;
        }
        return params_;
    }
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        if (params_labels_[a] != atoms[a].uff_type) {
            params_[a] = get_uff_params(atoms[a].uff_type);
            params_labels_[a] = atoms[a].uff_type;
        }
    }
    return params_;
}

void TypedSystem::refresh_topology() {
    const bool same = topology_ready_ && topology_atoms_ == atoms.size() && topology_bonds_.size() == bonds.size() &&
                      std::equal(bonds.begin(), bonds.end(), topology_bonds_.begin(), [](const TypedBond& a, const TypedBond& b) {
                          return a.i == b.i && a.j == b.j && a.order == b.order;
                      });
    if (same) return;
    adjacency_ = Adjacency(bonds, atoms.size());
    pair_classes_ = PairClasses(adjacency_);
    topology_bonds_ = bonds;
    topology_atoms_ = atoms.size();
    topology_ready_ = true;
    ++topology_stamp_;
}

const Adjacency& TypedSystem::adjacency() {
    refresh_topology();
    return adjacency_;
}

const PairClasses& TypedSystem::pair_classes() {
    refresh_topology();
    return pair_classes_;
}

std::uint64_t TypedSystem::topology_stamp() {
    refresh_topology();
    return topology_stamp_;
}

const BondedConstants& TypedSystem::bonded_constants() {
    const std::vector<const UffParams*>& params = atom_params();
    const std::uint64_t stamp = topology_stamp();
    if (stamp != constants_stamp_ || params != constants_params_) {
        bonded_constants_ = forcefield::bonded_constants(bonds, params, adjacency_);
        constants_stamp_ = stamp;
        constants_params_ = params;
    }
    return bonded_constants_;
}

std::vector<std::size_t> TypedSystem::get_cell_neighbors(const CellList& cell_list, const Eigen::Vector3d& position) {
    return cell_list.candidates(position);
}

}  // namespace zolt::forcefield
