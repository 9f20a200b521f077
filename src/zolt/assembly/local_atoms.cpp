#include "zolt/assembly/local_atoms.hpp"

#include <cmath>

#include "zolt/model/contacts.hpp"

namespace zolt::assembly {

void LocalAtoms::clear() {
    for (List* list : {&heavy_, &hydrogens_}) {
        list->x.clear();
        list->y.clear();
        list->z.clear();
        list->bonds.clear();
    }
}

void LocalAtoms::add(const Eigen::Vector3d& separation, bool heavy, std::uint32_t bonds) {
    List& list = heavy ? heavy_ : hydrogens_;
    list.x.push_back(separation.x());
    list.y.push_back(separation.y());
    list.z.push_back(separation.z());
    list.bonds.push_back(bonds);
}

void LocalAtoms::scan(const List& list, const OverlapRule& rule, const Eigen::Vector3d& p, std::uint32_t extra,
                      double hard_limit, bool heavy_pairs, Overlap& overlap) {
    const double comfort_sq = rule.comfort * rule.comfort;
    const std::size_t n = list.x.size();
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
