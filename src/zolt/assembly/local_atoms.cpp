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
        list->distance_sq.clear();
        list->bonds.clear();
    }
}

void LocalAtoms::add(const Eigen::Vector3d& separation, bool heavy, std::uint32_t bonds) {
    (heavy ? heavy_ : hydrogens_).added.push_back({separation.x(), separation.y(), separation.z(), separation.squaredNorm(), bonds});
}

void LocalAtoms::finish() {
    for (List* list : {&heavy_, &hydrogens_}) {
        // Ties keep the order of arrival, so the scan order is a function of the cell alone.
        std::stable_sort(list->added.begin(), list->added.end(),
                         [](const Entry& a, const Entry& b) { return a.distance_sq < b.distance_sq; });
        for (const Entry& e : list->added) {
            list->x.push_back(e.x);
            list->y.push_back(e.y);
            list->z.push_back(e.z);
            list->distance_sq.push_back(e.distance_sq);
            list->bonds.push_back(e.bonds);
        }
    }
}

void LocalAtoms::scan(const List& list, const OverlapRule& rule, const Eigen::Vector3d& p, std::uint32_t extra,
                      double hard_limit, bool heavy_pairs, Overlap& overlap) {
    const double comfort_sq = rule.comfort * rule.comfort;
    // Atoms farther out than |p| + comfort lie beyond the comfort distance of p.
    const double outermost = p.norm() + rule.comfort;
    const std::size_t n = static_cast<std::size_t>(
        std::upper_bound(list.distance_sq.begin(), list.distance_sq.end(), outermost * outermost) - list.distance_sq.begin());
    const double px = p.x(), py = p.y(), pz = p.z();
    for (std::size_t j = 0; j < n; ++j) {
        const double dx = list.x[j] - px, dy = list.y[j] - py, dz = list.z[j] - pz;
        const double d2 = dx * dx + dy * dy + dz * dz;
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
    if (overlap.blocked) return;
    const OverlapRule& with_hydrogen = overlap_rule(heavy, false);
    scan(hydrogens_, with_hydrogen, separation, extra, with_hydrogen.limit_at(limit_scale, keep_floors), false, overlap);
}

}  // namespace zolt::assembly
