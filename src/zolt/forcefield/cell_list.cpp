/*
 * Hands binning to the shared point grid and turns its bins back into sorted atom numbers. No
 * distances are tested here, so candidates may lie beyond the cutoff.
 */
#include "zolt/forcefield/cell_list.hpp"

#include <algorithm>

namespace zolt::forcefield {

CellList CellList::build(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff) {
    GridSizing sizing;
    sizing.reach = cutoff;
    // 100 atoms allow at most 464 bins; the constant leaves room when there are few or no atoms.
    sizing.max_bins = 4.0 * static_cast<double>(positions.size()) + 64.0;
    CellList list;
    list.grid_ = PointGrid(cell, positions, sizing);
    return list;
}

std::vector<std::size_t> CellList::atoms_in(std::size_t bin) const {
    std::vector<std::size_t> atoms;
    for (std::size_t s = grid_.bin_begin(bin); s < grid_.bin_end(bin); ++s) atoms.push_back(grid_.index(s));
    std::ranges::sort(atoms);
    return atoms;
}

std::vector<std::size_t> CellList::candidates(const Eigen::Vector3d& position) const {
    std::vector<std::size_t> found;
    if (grid_.size() == 0) return found;
    grid_.for_each_run(grid_.shape().bin_of(position), false, [&](const PointGrid::Run& run) {
        for (std::size_t s = run.first; s < run.last; ++s) found.push_back(grid_.index(s));
    });
    std::ranges::sort(found);
    // std::unique drops only adjacent repeats, so the sort must come first.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace zolt::forcefield
