/*
 * Stores the bond graph as one flat neighbour array, built by counting, summing and filling, so
 * that an atom's neighbours are one contiguous run.
 */
#include "zolt/construct/vsepr_neighbours.hpp"

#include <algorithm>

namespace zolt::construct {

NeighbourLists::NeighbourLists(std::size_t n_atoms, const std::vector<Bond>& bonds)
    : offsets_(n_atoms + 1, 0), indices_(2 * bonds.size()) {
    for (const Bond& b : bonds) {
        ++offsets_[b.i + 1];
        ++offsets_[b.j + 1];
    }
    for (std::size_t k = 0; k < n_atoms; ++k) offsets_[k + 1] += offsets_[k];
    // Each entry is the next free place in that atom's run; the offsets themselves must stay
    // unchanged for of().
    std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (const Bond& b : bonds) {
        indices_[fill[b.i]++] = b.j;
        indices_[fill[b.j]++] = b.i;
    }
}

bool NeighbourLists::within_two_bonds(std::size_t a, std::size_t b) const {
    for (std::uint64_t n : of(a)) {
        if (n == b) return true;
        const auto second = of(n);
        if (std::find(second.begin(), second.end(), b) != second.end()) return true;
    }
    return false;
}

}  // namespace zolt::construct
