/*
 * Checks bond indices against an atom count and turns a bond list into partner lists per atom.
 */
#include "zolt/model/atom.hpp"

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt {

void check_bond_indices(const std::vector<Bond>& bonds, std::size_t n_atoms) {
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const Bond& b = bonds[k];
        if (b.i >= n_atoms || b.j >= n_atoms) {
            // Indices are zero-based in memory and shown one-based in the message.
            throw Error(fmt::format("Bond {} joins atoms {} and {}, but the structure has {} atoms",
                                    k + 1, b.i + 1, b.j + 1, n_atoms));
        }
    }
}

std::vector<std::vector<std::size_t>> bond_partners(const std::vector<Bond>& bonds, std::size_t n_atoms) {
    std::vector<std::vector<std::size_t>> partners(n_atoms);
    for (const Bond& b : bonds) {
        if (b.i >= n_atoms || b.j >= n_atoms) continue;
        // Repeated bonds stay repeated, and a bond from an atom to itself lists that atom twice.
        partners[b.i].push_back(b.j);
        partners[b.j].push_back(b.i);
    }
    return partners;
}

}  // namespace zolt
