#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"
#include "zolt/model/unit_cell.hpp"

namespace zolt::analysis {

// The molecules that hold selected atoms, in ascending id, each with all its atoms in ascending
// index (the jump rule walks them all) and which of them are selected.
struct MoleculeGroups {
    std::vector<std::uint64_t> ids;
    std::vector<std::size_t> start;  // members of molecule k: atoms[start[k] .. start[k + 1])
    std::vector<std::uint64_t> atoms;
    std::vector<char> selected;      // per member
    std::size_t size() const { return ids.size(); }
};

// Splits the group's atoms by AtomInfo::molecule (each atom once). Throws zolt::Error naming
// `analysis` for a trajectory without molecule ids and for a selected atom in no molecule.
MoleculeGroups split_by_molecule(const Trajectory& trajectory, const Selection& group, std::string_view analysis);

// The mass of an atom in amu: the topology's when it gave one, else the element's (0 unknown).
double atom_mass(const AtomInfo& atom);

// Weights of the members: 0 for atoms not selected; masses of the selected ones when every one
// is known, else 1. `mass_weighted` tells which.
std::vector<double> member_weights(const Trajectory& trajectory, const MoleculeGroups& molecules, bool& mass_weighted);

// The members of molecule k in frame f made whole, as the trajectory's continuity allows: image
// flags (x + H n), coordinates already unwrapped, or else the jump rule along the molecule,
// which puts each member at the image nearest the member before it: right while consecutive
// atoms of a molecule are less than half a cell apart, as along a chain numbered from end to end.
void whole_molecule(const Trajectory& trajectory, const MoleculeGroups& molecules, std::size_t k, std::size_t f,
                    const UnitCell& cell, std::vector<Eigen::Vector3d>& out);

// The periodic cell of frame f.
UnitCell frame_cell(const Trajectory& trajectory, std::size_t f);

}  // namespace zolt::analysis
