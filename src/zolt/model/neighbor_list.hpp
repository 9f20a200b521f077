#pragma once
#include <cstdint>
#include <vector>

#include "zolt/model/system.hpp"

namespace zolt {

struct NeighborPair {
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    double distance = 0.0;  // Å, minimum-image

    friend bool operator==(const NeighborPair&, const NeighborPair&) = default;
};

// Every pair i < j whose minimum-image displacement d = minimum_image(r_i - r_j) satisfies
// |d|^2 < cutoff^2 (strictly), as (i, j, |d|) sorted by i, then j. Throws zolt::Error for a
// cutoff that is not a positive number (infinity asks for every pair) and for a position or cell
// entry that is not finite. Each pair is counted once, at its minimum image, whatever the cutoff.
// Candidates come from the shared grid (PointGrid), searched on the process-wide pool; the
// result is the same as testing all N(N-1)/2 pairs.
std::vector<NeighborPair> get_neighbor_list(const System& system, double cutoff);

}  // namespace zolt
