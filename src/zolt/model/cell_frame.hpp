#pragma once
// The cell turned into the frame that simulation and viewer formats expect: a along x, b in the
// xy plane, c with a positive z component (an upper-triangular cell matrix). Positions follow
// the cell rigidly, so every distance and angle is kept.
#include <array>
#include <cstdint>

#include <Eigen/Core>

namespace zolt {

struct CellFrame {
    // Columns a = (lx, 0, 0), b = (xy, ly, 0), c = (xz, yz, lz), Å.
    Eigen::Matrix3d matrix = Eigen::Matrix3d::Identity();
    // Maps a position of the original frame into this one: matrix * inverse(original cell).
    Eigen::Matrix3d transform = Eigen::Matrix3d::Identity();

    // Throws zolt::Error for a cell that is singular, not finite or left-handed.
    static CellFrame of(const Eigen::Matrix3d& cell);

    double lx() const { return matrix(0, 0); }
    double ly() const { return matrix(1, 1); }
    double lz() const { return matrix(2, 2); }
    double xy() const { return matrix(0, 1); }
    double xz() const { return matrix(0, 2); }
    double yz() const { return matrix(1, 2); }
    // True when all three tilts are zero to within 1e-10 of the cell size.
    bool orthogonal() const;
};

// A position inside the frame's cell and the image of the cell it came from: the original
// position equals position + matrix * image (in the frame).
struct WrappedPosition {
    Eigen::Vector3d position;
    std::array<std::int64_t, 3> image;
};
WrappedPosition wrap_in_frame(const CellFrame& frame, const Eigen::Vector3d& original_position);

// Lengths |a|, |b|, |c| (Å) and angles alpha = (b, c), beta = (a, c), gamma = (a, b) in degrees.
struct CellParameters {
    double a, b, c, alpha, beta, gamma;
};
CellParameters cell_parameters(const Eigen::Matrix3d& cell);

}  // namespace zolt
