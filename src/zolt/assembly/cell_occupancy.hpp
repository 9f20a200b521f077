#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "zolt/assembly/local_atoms.hpp"
#include "zolt/assembly/region.hpp"
#include "zolt/model/spatial_grid.hpp"

namespace zolt::assembly {

// The atoms placed so far in a periodic cell, on the shared spatial grid, each with the
// molecule it belongs to and, for chains, its monomer copy and the monomer atom it came from
// (so that a growing chain can leave out its own bonded neighbours). Slots set aside for a
// molecule (`reserve`) are filled and emptied by it alone; as on the grid, changes in regions
// whose bins lie apart may run at once.
class CellOccupancy {
public:
    struct Owner {
        std::uint64_t molecule = 0;
        std::uint32_t copy = 0;
        std::uint32_t monomer_atom = 0;
        bool heavy = true;
    };

    explicit CellOccupancy(const Eigen::Matrix3d& cell);

    // Stores an atom and returns its slot.
    std::size_t add(const Eigen::Vector3d& position, const Owner& owner);
    // Sets aside `count` empty slots and returns the first.
    std::size_t reserve(std::size_t count);
    // Stores an atom in an empty slot.
    void place(std::size_t slot, const Eigen::Vector3d& position, const Owner& owner);
    std::size_t size() const { return owners_.size(); }
    // Removes the atom in `slot` from every later search.
    void erase(std::size_t slot) { grid_.erase(slot); }

    // Adds the cost of an atom at `position` to `overlap`, ignoring stored atoms for which
    // skip(owner) is true; the hard limits are scaled by `limit_scale`, down to their floors
    // unless `keep_floors` is false.
    template <typename Skip>
    void score(const Eigen::Vector3d& position, bool heavy, Skip&& skip, Overlap& overlap, double limit_scale = 1.0,
               bool keep_floors = true) const {
        grid_.for_each_near(position, kWidestComfort, [&](std::size_t slot, const Eigen::Vector3d&, double d2) {
            const Owner& other = owners_[slot];
            const OverlapRule& rule = overlap_rule(heavy, other.heavy);
            if (d2 >= rule.comfort * rule.comfort || skip(other)) return;
            const double r = std::sqrt(d2);
            rule.add(r, rule.limit_at(limit_scale, keep_floors), overlap);
            if (heavy && other.heavy && r < overlap.closest_heavy) overlap.closest_heavy = r;
        });
    }

    // Replaces `out` with every image of the stored atoms within `radius` of `centre` (any
    // radius), each with bonds(owner) as its bond count (LocalAtoms).
    template <typename Bonds>
    void gather(const Eigen::Vector3d& centre, double radius, Bonds&& bonds, LocalAtoms& out) const {
        out.clear();
        grid_.for_each_image_within(centre, radius, [&](std::size_t slot, const Eigen::Vector3d& d) {
            const Owner& owner = owners_[slot];
            out.add(d, owner.heavy, bonds(owner));
        });
        out.finish();
    }

    // A random point of `within` (the whole cell by default), taken from an empty grid bin when
    // one of a few draws finds one.
    Eigen::Vector3d random_point(const Region& within = {}, std::mt19937_64& rng = util::thread_rng()) const;

    const Eigen::Matrix3d& cell() const { return cell_; }
    const Eigen::Matrix3d& inverse() const { return inverse_; }
    const SpatialGrid& grid() const { return grid_; }

private:
    Eigen::Matrix3d cell_;
    Eigen::Matrix3d inverse_;
    SpatialGrid grid_;
    std::vector<Owner> owners_;
};

}  // namespace zolt::assembly
