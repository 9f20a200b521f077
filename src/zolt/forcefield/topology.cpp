/*
 * Turns a bond list into per-atom neighbour lists, and from those works out how near two atoms are
 * along the bonds. The constructor of Adjacency checks and packs the bonds; exclusion_scale
 * answers for one pair by searching those lists, while PairClasses walks them once per atom and
 * stores the result for repeated lookup. Both must agree that the shortest path decides a pair's
 * class.
 */
#include "zolt/forcefield/topology.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::forcefield {

void check_bonds_in_range(std::span<const TypedBond> bonds, std::size_t n_atoms) {
    for (std::size_t b = 0; b < bonds.size(); ++b) {
        if (bonds[b].i >= n_atoms || bonds[b].j >= n_atoms) {
            throw InternalFault(fmt::format("bond {} ({}-{}) names an atom beyond the {} atoms of the system", b,
                                            bonds[b].i, bonds[b].j, n_atoms));
        }
    }
}

// Packs all lists into one array by counting first and placing second. For bonds 0-1 and 1-2 over
// three atoms the counts give offsets {0, 1, 2, 1}, the running sum turns them into {0, 1, 3, 4},
// and atom 1 owns entries 1 and 2. The range check must come first because the counting indexes by
// atom.
Adjacency::Adjacency(std::span<const TypedBond> bonds, std::size_t n_atoms) : offsets_(n_atoms + 1, 0) {
    check_bonds_in_range(bonds, n_atoms);
    for (const TypedBond& b : bonds) {
        ++offsets_[b.i + 1];
        ++offsets_[b.j + 1];
    }
    for (std::size_t a = 0; a < n_atoms; ++a) offsets_[a + 1] += offsets_[a];
    neighbors_.resize(offsets_[n_atoms]);
    bond_of_.resize(offsets_[n_atoms]);
    // A moving copy of each list's start, so that offsets_ itself stays intact for of() and
    // bonds_of().
    std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t index = 0; index < bonds.size(); ++index) {
        const TypedBond& b = bonds[index];
        bond_of_[fill[b.i]] = index;
        neighbors_[fill[b.i]++] = b.j;
        bond_of_[fill[b.j]] = index;
        neighbors_[fill[b.j]++] = b.i;
    }
}

std::pair<bool, double> exclusion_scale(std::size_t i, std::size_t j, const Adjacency& adjacency) {
    if (i == j) return {true, 0.0};
    const auto first = adjacency.of(i);
    if (std::ranges::find(first, j) != first.end()) return {true, 0.0};
    // In a five-membered ring the atoms two apart are also joined by the three-bond way round;
    // finishing this search before the next gives them 0.1, not 0.5.
    for (std::size_t k : first) {
        const auto second = adjacency.of(k);
        if (std::ranges::find(second, j) != second.end()) return {false, 0.1};
    }
    for (std::size_t k : first) {
        for (std::size_t l : adjacency.of(k)) {
            const auto third = adjacency.of(l);
            if (std::ranges::find(third, j) != third.end()) return {false, 0.5};
        }
    }
    return {false, 1.0};
}

PairClasses::PairClasses(const Adjacency& adjacency) : offsets_(adjacency.size() + 1, 0) {
    const std::size_t n = adjacency.size();
    // best[j]: the strongest class of j seen from the current atom (Ordinary = not reached).
    std::vector<Kind> best(n, Ordinary);
    std::vector<char> in_second(n, 0);
    std::vector<std::size_t> touched, second;
    // Keeps the strongest class: Ordinary, although numerically 0, means unreached, and among the
    // others the smaller value wins. A walk i-k-i-k therefore leaves k Bonded.
    const auto reach = [&](std::size_t j, Kind kind) {
        if (best[j] == Ordinary) {
            touched.push_back(j);
            best[j] = kind;
        } else if (kind < best[j]) {
            best[j] = kind;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k : adjacency.of(i)) reach(k, Bonded);
        // Walks of length two end in `second`; walks of length three end in their neighbours.
        for (std::size_t k : adjacency.of(i)) {
            for (std::size_t j : adjacency.of(k)) {
                reach(j, OneThree);
                if (!in_second[j]) {
                    in_second[j] = 1;
                    second.push_back(j);
                }
            }
        }
        for (std::size_t l : second) {
            for (std::size_t j : adjacency.of(l)) reach(j, OneFour);
        }
        std::ranges::sort(touched);
        // Resets only what this atom reached, so the scratch arrays are clean for the next atom
        // without a pass over all n. Atom i reaches itself by stepping out and back, hence the
        // test.
        for (std::size_t j : touched) {
            if (j != i) partners_.push_back({j, best[j]});
            best[j] = Ordinary;
        }
        for (std::size_t j : second) in_second[j] = 0;
        touched.clear();
        second.clear();
        offsets_[i + 1] = partners_.size();
    }
}

}  // namespace zolt::forcefield
