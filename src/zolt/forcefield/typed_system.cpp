/*
 * Builds the typed system and keeps its derived data in step with the public atoms and bonds,
 * which callers may edit directly. Each accessor first compares the current labels or bonds with
 * copies taken at the last derivation, and rebuilds only on a difference. Counters link the
 * stages: a change of parameters or topology raises a stamp, and the mixing table and bonded
 * constants are derived again when their recorded stamp differs.
 */
#include "zolt/forcefield/typed_system.hpp"

#include <algorithm>

#include "zolt/forcefield/out_of_plane.hpp"

namespace zolt::forcefield {

TypedSystem::TypedSystem(std::vector<TypedAtom> atoms_in, std::vector<TypedBond> bonds_in, UnitCell cell_in)
    : cell(std::move(cell_in)), atoms(std::move(atoms_in)), bonds(std::move(bonds_in)) {
    auto_assign_uff_types();
}

void TypedSystem::refresh_params() {
    // The three arrays must change together: the label copy is what later calls compare, so a
    // stale copy would hide or repeat a change.
    const auto take = [&](std::size_t a) {
        params_[a] = get_uff_params(atoms[a].uff_type);
        planar_[a] = is_planar_type(atoms[a].uff_type) ? 1 : 0;
        params_labels_[a] = atoms[a].uff_type;
    };
    // A stamp of 0 forces the first pass even with no atoms, leaving the stamp at 1; the
    // dependants' 0 can then mean that nothing was derived yet.
    if (params_.size() != atoms.size() || params_stamp_ == 0) {
        params_.assign(atoms.size(), nullptr);
        planar_.assign(atoms.size(), 0);
        params_labels_.assign(atoms.size(), std::string());
        for (std::size_t a = 0; a < atoms.size(); ++a) take(a);
        ++params_stamp_;
        return;
    }
    bool changed = false;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        if (params_labels_[a] != atoms[a].uff_type) {
            take(a);
            changed = true;
        }
    }
    if (changed) ++params_stamp_;
}

const std::vector<const UffParams*>& TypedSystem::atom_params() {
    refresh_params();
    return params_;
}

const std::vector<char>& TypedSystem::planar_centres() {
    refresh_params();
    return planar_;
}

void TypedSystem::refresh_mixing() {
    if (mixing_stamp_ == params_stamp_) return;
    mixing_ = MixingTable(params_);
    mixing_stamp_ = params_stamp_;
}

const MixingTable& TypedSystem::mixing_table() {
    refresh_params();
    refresh_mixing();
    return mixing_;
}

void TypedSystem::refresh_topology() {
    // The sizes are compared before std::equal, which reads as many entries from the copy as there
    // are bonds. Orders are compared exactly, and reordering the bonds also counts as a change,
    // since bonds_of() stores positions in the list.
    const bool same = topology_ready_ && topology_atoms_ == atoms.size() && topology_bonds_.size() == bonds.size() &&
                      std::equal(bonds.begin(), bonds.end(), topology_bonds_.begin(), [](const TypedBond& a, const TypedBond& b) {
                          return a.i == b.i && a.j == b.j && a.order == b.order;
                      });
    if (same) return;
    // A bond out of range throws here, before the copy and the stamp are updated, so the next call
    // tries again.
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

void TypedSystem::refresh_constants() {
    if (topology_stamp_ == constants_stamp_ && params_stamp_ == constants_params_stamp_) return;
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one.
    bonded_constants_ = forcefield::bonded_constants(bonds, params_, adjacency_);
    constants_stamp_ = topology_stamp_;
    constants_params_stamp_ = params_stamp_;
}

const BondedConstants& TypedSystem::bonded_constants() {
    refresh_params();
    refresh_topology();
    refresh_constants();
    return bonded_constants_;
}

std::vector<std::size_t> TypedSystem::get_cell_neighbors(const CellList& cell_list, const Eigen::Vector3d& position) {
    return cell_list.candidates(position);
}

}  // namespace zolt::forcefield
