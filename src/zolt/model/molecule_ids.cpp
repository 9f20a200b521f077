/*
 * Numbers each atom by molecule, from residue ids when all atoms have one and otherwise by
 * union-find over the bonds.
 */
#include "zolt/model/molecule_ids.hpp"

#include <algorithm>
#include <numeric>

namespace zolt {

std::vector<std::uint64_t> molecule_ids(const System& system) {
    const std::size_t n = system.atoms.size();
    std::vector<std::uint64_t> ids(n);
    bool residues = true;
    for (std::size_t a = 0; a < n; ++a) {
        ids[a] = system.atoms[a].res_id;
        // A single res_id of 0 rejects the residue numbers for the whole system, so the two
        // numberings never mix.
        residues = residues && ids[a] > 0;
    }
    return residues ? ids : bonded_components(system);
}

std::vector<std::uint64_t> bonded_components(const System& system) {
    const std::size_t n = system.atoms.size();
    std::vector<std::uint64_t> ids(n);
    // Union-find over the bonds; every root is the lowest atom of its component.
    std::vector<std::size_t> root(n);
    std::iota(root.begin(), root.end(), std::size_t{0});
    const auto find = [&](std::size_t a) {
        while (root[a] != a) a = root[a] = root[root[a]];
        return a;
    };
    for (const Bond& b : system.bonds) {
        const std::size_t x = find(b.i), y = find(b.j);
        if (x != y) root[std::max(x, y)] = std::min(x, y);
    }
    std::vector<std::uint64_t> number(n, 0);
    std::uint64_t next = 0;
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t r = find(a);
        // Zero marks a root not yet numbered. Four atoms with the single bond 0-2 have roots 0, 1,
        // 0, 3 and get ids 1, 2, 1, 3.
        if (number[r] == 0) number[r] = ++next;
        ids[a] = number[r];
    }
    return ids;
}

}  // namespace zolt
