/*
 * Builds small trajectories in memory from literal positions and cells, so that tests need no
 * files.
 */
#pragma once
#include <array>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/trajectory.hpp"

namespace zolt::test {

// A trajectory from explicit frames of positions and cells (columns a, b, c).
inline Trajectory make_trajectory(const std::vector<std::vector<std::array<double, 3>>>& frames,
                                            const std::vector<Eigen::Matrix3d>& cells) {
    // The first frame sets the atom count, so later frames need at least that many positions, and
    // cells needs a matrix for each frame.
    const std::size_t n = frames.empty() ? 0 : frames[0].size();
    Trajectory t = Trajectory::zeros(frames.size(), n);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) t.positions[(f * n + i) * 3 + c] = frames[f][i][c];
        // Eigen stores columns one after another, so the nine values land as a, b, c.
        std::copy_n(cells[f].data(), 9, t.cells.data() + f * 9);
    }
    return t;
}

inline Eigen::Matrix3d cube(double edge) { return Eigen::Vector3d::Constant(edge).asDiagonal().toDenseMatrix(); }

}  // namespace zolt::test
