#pragma once
// The van der Waals mixing of UFF by pair of parameter rows, so that a pair's terms read their
// constants from a small table instead of computing square roots.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/forcefield/uff_params.hpp"

namespace zolt::forcefield {

// x = sqrt(x_I x_J), 1 / (0.1 x) and sqrt(D_I D_J) of every pair of the distinct rows the atoms
// select, all zero when a row is missing (the term then vanishes).
struct MixingTable {
    struct Entry {
        double x = 0.0, inv_close = 0.0, root_depth = 0.0;
    };
    std::vector<std::uint32_t> type_of;  // per atom: its row's index among the distinct rows
    std::size_t types = 0;
    std::vector<Entry> entries;

    MixingTable() = default;
    explicit MixingTable(const std::vector<const UffParams*>& params);
    const Entry& entry(std::size_t type_i, std::size_t type_j) const { return entries[type_i * types + type_j]; }
};

}  // namespace zolt::forcefield
