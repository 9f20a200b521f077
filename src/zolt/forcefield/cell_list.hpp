#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/point_grid.hpp"
#include "zolt/model/unit_cell.hpp"

namespace zolt::forcefield {

// The force field works on the shared cell type.
using zolt::UnitCell;

// Atom positions binned on the shared grid for candidate searches within a cutoff: bins at
// least one cutoff wide (over the cell in fractional coordinates when periodic, over the
// bounding box of the positions in open space), so that every pair closer than the cutoff lies
// in the same or neighbouring bins. The bin count stays near the atom count however sparse the
// atoms or small the cutoff.
class CellList {
public:
    // Bins the positions (one per atom, in atom order) for a positive cutoff (Å).
    static CellList build(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff);

    const PointGrid& grid() const { return grid_; }
    std::size_t nx() const { return static_cast<std::size_t>(grid_.shape().bins[0]); }
    std::size_t ny() const { return static_cast<std::size_t>(grid_.shape().bins[1]); }
    std::size_t nz() const { return static_cast<std::size_t>(grid_.shape().bins[2]); }
    std::size_t cell_count() const { return grid_.bin_count(); }
    // The lower corner of the grid in open space (zero in a periodic cell).
    const Eigen::Vector3d& origin() const { return grid_.shape().origin; }
    // The atoms binned into grid cell `bin`, in increasing order.
    std::vector<std::size_t> atoms_in(std::size_t bin) const;
    // The atoms held in the grid cells around the one containing `position`, each once, sorted.
    std::vector<std::size_t> candidates(const Eigen::Vector3d& position) const;

private:
    PointGrid grid_;
};

}  // namespace zolt::forcefield
