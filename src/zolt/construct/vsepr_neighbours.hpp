#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zolt/model/atom.hpp"

namespace zolt::construct {

// Bonded neighbours of every atom, in bond-list order: bond (i, j) lists j under i and i under j.
// Stored flat, one offset per atom.
class NeighbourLists {
public:
    // Bond indices must be smaller than n_atoms.
    NeighbourLists(std::size_t n_atoms, const std::vector<Bond>& bonds);

    std::span<const std::uint64_t> of(std::size_t atom) const {
        return {indices_.data() + offsets_[atom], indices_.data() + offsets_[atom + 1]};
    }
    std::size_t size() const { return offsets_.size() - 1; }

    // True when b is bonded to a or to one of a's neighbours.
    bool within_two_bonds(std::size_t a, std::size_t b) const;

private:
    std::vector<std::size_t> offsets_;
    std::vector<std::uint64_t> indices_;
};

}  // namespace zolt::construct
