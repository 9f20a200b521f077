/*
 * Builds trajectories in memory for benchmarks that need atoms without an input file. Atoms start
 * on a cubic lattice, take a random step before each frame is stored, and are wrapped into a fixed
 * periodic box. The type list shares the atom order of the positions, so indices picked from it
 * address the same atoms.
 */
#pragma once
// Synthetic Lennard-Jones-like liquid for the benchmarks: an fcc lattice at liquid-argon
// density (0.0211 atoms/Å³) plus a random walk of each atom, two types 80/20.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::bench {

struct LjLiquid {
    Trajectory arrays;
    std::vector<std::uint64_t> types;
};

inline LjLiquid make_lj_liquid(int cells_per_edge, std::size_t frames, double step = 0.3, unsigned seed = 1) {
    // Four atoms per cubic cell: the cube root of 4 / 0.0211 is about 5.74 Å, so 20 cells give an
    // edge near 115 Å.
    const double lattice = std::cbrt(4.0 / 0.0211);
    const double edge = lattice * cells_per_edge;
    const std::size_t n = 4 * std::size_t(cells_per_edge) * cells_per_edge * cells_per_edge;
    LjLiquid liquid;
    liquid.arrays = Trajectory::zeros(frames, n);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, step);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> walk;
    const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (int i = 0; i < cells_per_edge; ++i)
        for (int j = 0; j < cells_per_edge; ++j)
            for (int k = 0; k < cells_per_edge; ++k)
                for (const auto& b : basis) {
                    walk.push_back((i + b[0]) * lattice);
                    walk.push_back((j + b[1]) * lattice);
                    walk.push_back((k + b[2]) * lattice);
                    liquid.types.push_back(unit(rng) < 0.8 ? 1 : 2);
                }
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < 3 * n; ++c) {
            walk[c] += noise(rng);
            // Only the stored copy is wrapped; walk stays continuous. With an edge of 115, -0.2
            // becomes 114.8.
            liquid.arrays.positions[f * 3 * n + c] = walk[c] - edge * std::floor(walk[c] / edge);
        }
        // Steps of 4 reach the diagonal entries 0, 4 and 8 of the 3x3 cell.
        for (int d = 0; d < 3; ++d) liquid.arrays.cells[f * 9 + d * 4] = edge;
    }
    return liquid;
}

// Indices are zero-based and ascending; an absent type gives an empty selection.
inline analysis::Selection of_type(const std::vector<std::uint64_t>& types, std::uint64_t type) {
    analysis::Selection out;
    for (std::uint64_t i = 0; i < types.size(); ++i)
        if (types[i] == type) out.push_back(i);
    return out;
}

}  // namespace zolt::bench
