#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/unit_cell.hpp"

namespace zolt::forcefield {

// Atom positions binned into a grid whose cells are at least one cutoff wide, so that every pair
// closer than the cutoff lies in the same or adjacent (grid-wrapped) cells.
//
// Without periodicity the grid spans the bounding box of the positions in Cartesian space. In a
// periodic cell it spans the cell in fractional coordinates (origin 0, cell_size = 1/n per axis),
// with n chosen from the cell's face-to-face widths and positions binned after wrapping: a
// minimum-image pair closer than the cutoff is then one grid step apart at most, whatever the shear.
struct CellList {
    UnitCell cell;
    std::size_t nx = 1, ny = 1, nz = 1;
    Eigen::Vector3d cell_size = Eigen::Vector3d::Zero();
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    // Grid cell g = (ix * ny + iy) * nz + iz holds atoms[cell_start[g] .. cell_start[g + 1]),
    // in increasing order.
    std::vector<std::size_t> cell_start;
    std::vector<std::size_t> cell_atoms;
    // Coordinates of cell_atoms[s] (wrapped into the box in a periodic cell), one array per axis.
    std::vector<double> slot_x, slot_y, slot_z;

    // A grid cell around a home cell, with the lattice translation that brings its atoms next to
    // the home cell: slot position + shift.
    struct Neighbor {
        std::size_t cell;
        Eigen::Vector3d shift;
    };

    // Bins the positions (one per atom, in atom order) for a positive cutoff (Å).
    static CellList build(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff);

    std::size_t cell_count() const { return nx * ny * nz; }
    Eigen::Vector3d slot_position(std::size_t slot) const { return {slot_x[slot], slot_y[slot], slot_z[slot]}; }
    // The largest number of atoms in one grid cell.
    std::size_t max_occupancy() const;
    std::span<const std::size_t> atoms_in(std::size_t grid_cell) const {
        return {cell_atoms.data() + cell_start[grid_cell], cell_start[grid_cell + 1] - cell_start[grid_cell]};
    }

    // The distinct grid cells among the 27 around the cell containing `position`, in visiting
    // order (x outermost); `out` is cleared first.
    void neighbor_cells(const Eigen::Vector3d& position, std::vector<std::size_t>& out) const;

    // The same for the grid cell `home`, with image shifts; in open space the grid is not wrapped. With `forward_only` just the 13 cells
    // at offsets after (0, 0, 0) in visiting order, so that each pair of adjacent cells is met once
    // (needs at least three cells per axis, see half_stencil_ready).
    void neighbors_of_cell(std::size_t home, bool forward_only, std::vector<Neighbor>& out) const;

    // An axis-aligned box and the squared distance from a point to it (0 inside).
    struct Box {
        Eigen::Vector3d lo, hi;
        double distance_sq(const Eigen::Vector3d& p) const {
            const Eigen::Vector3d gap = (lo - p).cwiseMax(p - hi).cwiseMax(0.0);
            return gap.squaredNorm();
        }
    };
    // In open space, the box of grid cell `grid_cell`: its distance from a point is a lower bound
    // on the distance to each of the cell's atoms.
    Box box_of(std::size_t grid_cell) const;

    // True when every axis has at least three cells: the 27 cells around a cell are then distinct
    // and, for every pair closer than the cutoff, slot positions plus shifts give its minimum image.
    bool half_stencil_ready() const { return nx >= 3 && ny >= 3 && nz >= 3; }

private:
    // The grid coordinates of a position: wrapped fractional coordinates in a periodic cell,
    // position - origin otherwise.
    Eigen::Vector3d grid_coordinates(const Eigen::Vector3d& position) const;
    std::size_t bin_of_grid(const Eigen::Vector3d& g) const;
    template <typename Visit>
    void visit_around(const std::int64_t home[3], bool forward_only, bool wrap_edges, Visit&& visit) const;
};

}  // namespace zolt::forcefield
