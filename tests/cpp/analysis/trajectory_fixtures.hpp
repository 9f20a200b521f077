#pragma once
#include <array>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "zolt/io/lammps_dump.hpp"

namespace zolt::test {

// Trajectory arrays from explicit frames of positions and cells (rows a, b, c).
inline io::TrajectoryArrays make_trajectory(const std::vector<std::vector<std::array<double, 3>>>& frames,
                                            const std::vector<Eigen::Matrix3d>& cells) {
    const std::size_t n = frames.empty() ? 0 : frames[0].size();
    io::TrajectoryArrays t = io::TrajectoryArrays::zeros(frames.size(), n);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) t.positions[(f * n + i) * 3 + c] = frames[f][i][c];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t.boxes[f * 9 + r * 3 + c] = cells[f](r, c);
    }
    return t;
}

inline Eigen::Matrix3d cube(double edge) { return Eigen::Vector3d::Constant(edge).asDiagonal().toDenseMatrix(); }

}  // namespace zolt::test
