/*
 * Scores a trial atom against nearby placed atoms, kept as separate heavy and hydrogen lists.
 * Atoms are staged by add, and finish sorts them outward into flat coordinate arrays, which score
 * then scans up to a cutoff. Clear, add, finish and score must run in that order, since score
 * reads the sorted arrays and not the staged entries.
 */
#include "zolt/assembly/local_atoms.hpp"

#include <algorithm>
#include <cmath>

#include "zolt/model/contacts.hpp"

namespace zolt::assembly {

void LocalAtoms::clear() {
    for (List* list : {&heavy_, &hydrogens_}) {
        list->added.clear();
        list->x.clear();
        list->y.clear();
        list->z.clear();
        list->bonds.clear();
    }
}

void LocalAtoms::add(const Eigen::Vector3d& separation, bool heavy, std::uint32_t bonds) {
    (heavy ? heavy_ : hydrogens_).added.push_back({separation.x(), separation.y(), separation.z(), separation.squaredNorm(), bonds});
}

void LocalAtoms::finish() {
    // A counting sort by shell, each shell in the order of arrival.
    for (List* list : {&heavy_, &hydrogens_}) {
        double outermost = 0.0;
        for (const Entry& e : list->added) outermost = std::max(outermost, e.distance_sq);
        // The small factor keeps the outermost atom below shell 32, and 1e-300 avoids dividing by
        // zero when the list is empty or its atoms sit on the centre.
        list->shells_per_sq = static_cast<double>(kShells) / (outermost * (1.0 + 1e-12) + 1e-300);
        const auto shell = [&](const Entry& e) {
            return std::min(static_cast<std::size_t>(e.distance_sq * list->shells_per_sq), kShells - 1);
        };
        list->ends.fill(0);
        // Counting one slot up lets the running sum give each shell's start: counts 2, 0, 3 become
        // ends 0, 2, 2, 5.
        for (const Entry& e : list->added) ++list->ends[shell(e) + 1];
        for (std::size_t s = 0; s < kShells; ++s) list->ends[s + 1] += list->ends[s];
        const std::size_t n = list->added.size();
        list->x.resize(n);
        list->y.resize(n);
        list->z.resize(n);
        list->bonds.resize(n);
        // Write cursors are a copy because within still needs the original ends.
        std::array<std::size_t, kShells + 1> next = list->ends;
        for (const Entry& e : list->added) {
            const std::size_t at = next[shell(e)]++;
            list->x[at] = e.x;
            list->y[at] = e.y;
            list->z[at] = e.z;
            list->bonds[at] = e.bonds;
        }
    }
}

std::size_t LocalAtoms::List::within(double reach) const {
    // With shells_per_sq 2 and reach 3.1, 9.61 * 2 = 19.22 selects ends[20], so shells 0 to 19 are
    // scanned.
    const double shell = reach * reach * shells_per_sq;
    return shell < static_cast<double>(kShells) ? ends[static_cast<std::size_t>(shell) + 1] : x.size();
}

void LocalAtoms::scan(const List& list, const OverlapRule& rule, const Eigen::Vector3d& p, std::uint32_t extra,
                      double hard_limit, bool heavy_pairs, Overlap& overlap) {
    const double comfort_sq = rule.comfort * rule.comfort;
    // Atoms farther out than |p| + comfort lie beyond the comfort distance of p.
    const std::size_t n = list.within(p.norm() + rule.comfort);
    const double px = p.x(), py = p.y(), pz = p.z();
    for (std::size_t j = 0; j < n; ++j) {
        const double dx = list.x[j] - px, dy = list.y[j] - py, dz = list.z[j] - pz;
        const double d2 = dx * dx + dy * dy + dz * dz;
        // Both tests come before the square root, and kFar is half the integer range so that
        // adding `extra` does not wrap to a small number.
        if (d2 >= comfort_sq || list.bonds[j] + extra <= kBondedSeparation) continue;
        const double r = std::sqrt(d2);
        rule.add(r, hard_limit, overlap);
        if (overlap.blocked) return;
        if (heavy_pairs && r < overlap.closest_heavy) overlap.closest_heavy = r;
    }
}

void LocalAtoms::score(const Eigen::Vector3d& separation, bool heavy, std::uint32_t extra, Overlap& overlap,
                       double limit_scale, bool keep_floors) const {
    const OverlapRule& with_heavy = overlap_rule(heavy, true);
    scan(heavy_, with_heavy, separation, extra, with_heavy.limit_at(limit_scale, keep_floors), heavy, overlap);
    // A blocked trial is already refused, so the hydrogens need no scan.
    if (overlap.blocked) return;
    const OverlapRule& with_hydrogen = overlap_rule(heavy, false);
    scan(hydrogens_, with_hydrogen, separation, extra, with_hydrogen.limit_at(limit_scale, keep_floors), false, overlap);
}

}  // namespace zolt::assembly
