#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <Eigen/Core>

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
// keeps its hydrogens apart without a relaxation; only a walk's last resort releases the floors.
struct OverlapRule {
    double comfort;  // no penalty beyond this distance
    double limit;    // a pair closer than this blocks the trial
    double floor;    // the least the limit loosens to

    // The hard limit with the limits scaled by `scale`, down to the floor unless `keep_floor` is false.
    double limit_at(double scale, bool keep_floor) const {
        const double scaled = limit * scale;
        return keep_floor && floor > scaled ? floor : scaled;
    }
    // Adds the cost of a pair `r` Å apart (closer than the comfort distance) to `overlap`.
    void add(double r, double hard_limit, Overlap& overlap) const;
};
inline constexpr OverlapRule kHeavyHeavy{3.2, 2.1, 0.0};
inline constexpr OverlapRule kHeavyHydrogen{2.6, 1.2, 1.2};
inline constexpr OverlapRule kHydrogenHydrogen{2.1, 1.2, 1.2};
inline constexpr double kOverlapStiffness = 10.0;  // kcal/mol/Å²
inline constexpr double kWidestComfort = kHeavyHeavy.comfort;

// The rule of a pair by whether each atom is heavy.
inline const OverlapRule& overlap_rule(bool heavy, bool other_heavy) {
    return heavy && other_heavy ? kHeavyHeavy : heavy || other_heavy ? kHeavyHydrogen : kHydrogenHydrogen;
}

inline void OverlapRule::add(double r, double hard_limit, Overlap& overlap) const {
    overlap.penalty += kOverlapStiffness * (comfort - r) * (comfort - r);
    if (r < hard_limit) overlap.blocked = true;
}

// The placed atoms around one step of a growth, gathered once so that every trial of the step
// scores against two short contiguous lists (heavy atoms, hydrogens) instead of the cell's grid.
// Each atom is stored by its separation from a centre and by its bonds to the atom the step
// counts from (kFar for atoms of other molecules): a trial atom `extra` bonds further on skips
// the stored atoms within kBondedSeparation bonds of it. The lists run outward from the centre
// in shells (of equal squared distance), so a trial atom scans only the shells that reach no
// farther out than itself plus the comfort distance.
class LocalAtoms {
public:
    static constexpr std::uint32_t kFar = std::numeric_limits<std::uint32_t>::max() / 2;

    void clear();
    void add(const Eigen::Vector3d& separation, bool heavy, std::uint32_t bonds);
    // Orders the added atoms outward; called once after the last add, before any score.
    void finish();
    std::size_t size() const { return heavy_.x.size() + hydrogens_.x.size(); }

    // Adds the cost of an atom at `separation` from the centre to `overlap` (the hard limits
    // scaled by `limit_scale`, down to their floors unless `keep_floors` is false). Stops at the
    // first pair that blocks: the penalty of a blocked trial is of no use.
    void score(const Eigen::Vector3d& separation, bool heavy, std::uint32_t extra, Overlap& overlap,
               double limit_scale, bool keep_floors) const;

private:
    struct Entry {
        double x, y, z, distance_sq;
        std::uint32_t bonds;
    };
    static constexpr std::size_t kShells = 32;
    struct List {
        std::vector<Entry> added;
        std::vector<double> x, y, z;
        std::vector<std::uint32_t> bonds;
        double shells_per_sq = 0.0;                 // shell of an atom: floor(distance² · shells_per_sq)
        std::array<std::size_t, kShells + 1> ends{};  // [s]: atoms in shells below s
        // The atoms that can lie within `reach` of the centre.
        std::size_t within(double reach) const;
    };
    static void scan(const List& list, const OverlapRule& rule, const Eigen::Vector3d& p, std::uint32_t extra,
                     double hard_limit, bool heavy_pairs, Overlap& overlap);

    List heavy_, hydrogens_;
};

}  // namespace zolt::assembly
