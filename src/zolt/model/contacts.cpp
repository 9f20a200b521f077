/*
 * Finds the closest non-bonded pair in a cell and counts the pairs under a threshold.
 * atoms_within_bonds first lists each atom's bonded neighbourhood, which the search then uses to
 * exclude pairs. The search adds atoms to a spatial grid one at a time and queries it before each
 * insertion, so a pair is met from its later atom.
 */
#include "zolt/model/contacts.hpp"

#include <algorithm>
#include <cmath>

#include "zolt/model/spatial_grid.hpp"

namespace zolt {

std::vector<std::vector<std::size_t>> atoms_within_bonds(const System& system, std::size_t max_bonds) {
    const std::size_t n = system.atoms.size();
    const auto neighbours = bond_partners(system.bonds, n);
    std::vector<std::vector<std::size_t>> out(n);
    std::vector<std::size_t> frontier, next;
    for (std::size_t a = 0; a < n; ++a) {
        auto& near = out[a];
        frontier.assign(1, a);
        // Breadth-first walk, one bond further per round. In a chain 0-1-2-3-4 with max_bonds 3,
        // atom 0 collects 1, 2 and 3 but not 4.
        for (std::size_t depth = 0; depth < max_bonds && !frontier.empty(); ++depth) {
            next.clear();
            for (std::size_t f : frontier) {
                for (std::size_t m : neighbours[f]) {
                    // Skipping atoms already found keeps each entry unique and ends the walk in
                    // rings.
                    if (m == a || std::find(near.begin(), near.end(), m) != near.end()) continue;
                    near.push_back(m);
                    next.push_back(m);
                }
            }
            frontier.swap(next);
        }
        // The contact search looks partners up with binary_search, which needs this order.
        std::sort(near.begin(), near.end());
    }
    return out;
}

ContactSummary nonbonded_contacts(const System& system, bool heavy_only, double threshold, double search) {
    return nonbonded_contacts(system, atoms_within_bonds(system, kBondedSeparation), heavy_only, threshold, search);
}

ContactSummary nonbonded_contacts(const System& system, const std::vector<std::vector<std::size_t>>& bonded,
                                  bool heavy_only, double threshold, double search) {
    ContactSummary summary;
    SpatialGrid grid(system.cell, search);
    // Maps a grid slot to its atom index; the two differ once a hydrogen has been skipped.
    std::vector<std::size_t> atom_of;
    double best_sq = search * search;
    const double threshold_sq = threshold * threshold;
    for (std::size_t a = 0; a < system.atoms.size(); ++a) {
        if (heavy_only && system.atoms[a].element == "H") continue;
        const Eigen::Vector3d& p = system.atoms[a].position;
        grid.for_each_near(p, search, [&](std::size_t slot, const Eigen::Vector3d&, double d2) {
            const std::size_t b = atom_of[slot];
            if (std::binary_search(bonded[a].begin(), bonded[a].end(), b)) return;
            if (d2 < threshold_sq) ++summary.below;
            // Equal distances go to the pair with the lower indices, so the result does not depend
            // on the order in which the grid visits its points.
            if (d2 < best_sq || (d2 == best_sq && summary.i && std::minmax(a, b) < std::minmax(*summary.i, *summary.j))) {
                best_sq = d2;
                summary.i = std::min(a, b);
                summary.j = std::max(a, b);
            }
        });
        // Inserting after the query keeps an atom from meeting itself. Both lines must run
        // together, or slots and atom_of fall out of step.
        grid.insert(p);
        atom_of.push_back(a);
    }
    if (summary.i) summary.distance = std::sqrt(best_sq);
    return summary;
}

}  // namespace zolt
