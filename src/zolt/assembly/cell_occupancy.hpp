#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "zolt/assembly/region.hpp"
#include "zolt/model/spatial_grid.hpp"

namespace zolt::assembly {

// What a trial placement of atoms costs against the atoms already in the cell: a harmonic
// penalty for every pair closer than its comfort distance, and whether some pair is closer
// than its hard limit (then the trial is refused).
struct Overlap {
    double penalty = 0.0;        // kcal/mol
    bool blocked = false;
    double closest_heavy = 1e9;  // closest heavy-heavy pair seen, Å
};

// Distances of the packing, Å: heavy atoms are those whose element is not exactly "H". A pair
// with a hydrogen blocks below 1.2 Å however far a walk loosens its limits, so that a grown cell
// keeps its hydrogens apart without a relaxation.
struct OverlapRule {
    double comfort;  // no penalty beyond this distance
    double limit;    // a pair closer than this blocks the trial
    double floor;    // the least the limit loosens to
};
inline constexpr OverlapRule kHeavyHeavy{3.2, 2.1, 0.0};
inline constexpr OverlapRule kHeavyHydrogen{2.6, 1.2, 1.2};
inline constexpr OverlapRule kHydrogenHydrogen{2.1, 1.2, 1.2};
inline constexpr double kOverlapStiffness = 10.0;  // kcal/mol/Å²

// The atoms placed so far in a periodic cell, on the shared spatial grid, each with the
// molecule it belongs to and, for chains, its monomer copy and the monomer atom it came from
// (so that a growing chain can leave out its own bonded neighbours).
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
    std::size_t size() const { return owners_.size(); }
    // Removes the atom in `slot` from every later search.
    void erase(std::size_t slot) { grid_.erase(slot); }

    // Adds the cost of an atom at `position` to `overlap`, ignoring stored atoms for which
    // skip(owner) is true; the hard limits are scaled by `limit_scale`, down to their floors.
    template <typename Skip>
    void score(const Eigen::Vector3d& position, bool heavy, Skip&& skip, Overlap& overlap, double limit_scale = 1.0) const {
        grid_.for_each_near(position, kHeavyHeavy.comfort, [&](std::size_t slot, const Eigen::Vector3d&, double d2) {
            const Owner& other = owners_[slot];
            const OverlapRule& rule = heavy && other.heavy ? kHeavyHeavy
                                      : heavy || other.heavy ? kHeavyHydrogen
                                                             : kHydrogenHydrogen;
            if (d2 >= rule.comfort * rule.comfort || skip(other)) return;
            const double r = std::sqrt(d2);
            overlap.penalty += kOverlapStiffness * (rule.comfort - r) * (rule.comfort - r);
            if (r < std::max(rule.limit * limit_scale, rule.floor)) overlap.blocked = true;
            if (heavy && other.heavy && r < overlap.closest_heavy) overlap.closest_heavy = r;
        });
    }

    // A random point of `within` (the whole cell by default), taken from an empty grid bin when
    // one of a few draws finds one.
    Eigen::Vector3d random_point(const Region& within = {}) const;

    const Eigen::Matrix3d& cell() const { return cell_; }
    const Eigen::Matrix3d& inverse() const { return inverse_; }

private:
    Eigen::Matrix3d cell_;
    Eigen::Matrix3d inverse_;
    SpatialGrid grid_;
    std::vector<Owner> owners_;
};

}  // namespace zolt::assembly
