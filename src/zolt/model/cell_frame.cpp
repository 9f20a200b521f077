/*
 * Turns a cell into upper-triangular form and carries positions along with it. CellFrame::of
 * builds the triangular matrix and the transform into it, and wrap_in_frame uses both to split a
 * position into a place inside the cell and a whole-number image. cell_parameters works on the
 * cell as given and, unlike CellFrame::of, rejects nothing.
 */
#include "zolt/model/cell_frame.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "zolt/util/error.hpp"

namespace zolt {

CellFrame CellFrame::of(const Eigen::Matrix3d& cell) {
    const Eigen::Vector3d a = cell.col(0), b = cell.col(1), c = cell.col(2);
    const double volume = a.dot(b.cross(c));
    // A non-zero volume also means a has length and b is not parallel to a, so the divisions by lx
    // and ly below are defined.
    if (!cell.allFinite() || !std::isfinite(volume) || volume == 0.0) {
        throw Error("The cell is singular or not finite; it cannot be written");
    }
    if (volume < 0.0) {
        throw Error("The cell vectors a, b, c are left-handed; swap two of them before writing the cell");
    }
    CellFrame f;
    const double lx = a.norm();
    const Eigen::Vector3d ax = a / lx;
    const double xy = b.dot(ax);
    const double ly = ax.cross(b).norm();
    const double xz = c.dot(ax);
    // In the new frame b . c = xy * xz + ly * yz, solved here for yz; lz then follows from volume
    // = lx * ly * lz and is positive because the volume is.
    const double yz = (b.dot(c) - xy * xz) / ly;
    const double lz = volume / (lx * ly);
    f.matrix << lx, xy, xz, 0.0, ly, yz, 0.0, 0.0, lz;
    f.transform = f.matrix * cell.inverse();
    return f;
}

bool CellFrame::orthogonal() const {
    const double scale = std::max({lx(), ly(), lz()});
    return std::abs(xy()) <= 1e-10 * scale && std::abs(xz()) <= 1e-10 * scale && std::abs(yz()) <= 1e-10 * scale;
}

WrappedPosition wrap_in_frame(const CellFrame& frame, const Eigen::Vector3d& original_position) {
    const Eigen::Vector3d p = frame.transform * original_position;
    // Fractional coordinates by back substitution on the upper-triangular matrix.
    Eigen::Vector3d s;
    s[2] = p[2] / frame.lz();
    s[1] = (p[1] - frame.yz() * s[2]) / frame.ly();
    s[0] = (p[0] - frame.xy() * s[1] - frame.xz() * s[2]) / frame.lx();
    WrappedPosition out;
    for (int k = 0; k < 3; ++k) {
        // A fraction of -0.25 gives image -1 and remainder 0.75. A fraction of -1e-17 gives image
        // -1 and a remainder that rounds to 1, which ends as 0 in image 0.
        double image = std::floor(s[k]);
        double f = s[k] - image;
        if (f >= 1.0) {  // a remainder that rounds up to 1 belongs to the next image
            f -= 1.0;
            image += 1.0;
        }
        s[k] = f;
        out.image[k] = static_cast<std::int64_t>(image);
    }
    out.position = frame.matrix * s;
    return out;
}

CellParameters cell_parameters(const Eigen::Matrix3d& cell) {
    constexpr double kDegreesPerRadian = 57.29577951308232;
    const Eigen::Vector3d a = cell.col(0), b = cell.col(1), c = cell.col(2);
    const auto angle = [&](const Eigen::Vector3d& u, const Eigen::Vector3d& v) {
        // Rounding can push the cosine of parallel vectors just past 1, where acos would return
        // NaN.
        return std::acos(std::clamp(u.dot(v) / (u.norm() * v.norm()), -1.0, 1.0)) * kDegreesPerRadian;
    };
    return {a.norm(), b.norm(), c.norm(), angle(b, c), angle(a, c), angle(a, b)};
}

}  // namespace zolt
