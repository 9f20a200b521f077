#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace zolt {

// std::trunc without a library call in the common range.
inline double trunc_toward_zero(double x) {
    if (!(std::abs(x) < 4.0e15)) return std::trunc(x);  // huge or not a number
    return static_cast<double>(static_cast<std::int64_t>(x));
}

// std::round (half-way cases away from zero), bit for bit, without a library call in hot
// loops: x - trunc(x) is exact, and every double of magnitude 2^52 or more is already whole.
// This is the one rounding rule of every minimum image.
inline double round_half_away(double x) {
    if (!(std::abs(x) < 4503599627370496.0)) return x;  // also passes NaN and infinities
    const double whole = static_cast<double>(static_cast<std::int64_t>(x));
    const double frac = x - whole;
    double r = whole;
    if (frac >= 0.5) r += 1.0;
    else if (frac <= -0.5) r -= 1.0;
    return std::copysign(r, x);
}

// The distances between opposite faces of the cell whose columns are the lattice vectors:
// volume / |b x c|, volume / |c x a|, volume / |a x b| (not finite for a singular cell).
Eigen::Vector3d plane_spacings(const Eigen::Matrix3d& cell);

// Bounds of a usable periodic cell: face spacings below the first are flat cells, edges beyond
// the second are numbers no simulation cell has (a corrupt file or unit).
constexpr double kMinCellSpacing = 1e-3;  // Å
constexpr double kMaxCellEdge = 1e8;      // Å

// Why the cell whose columns are the lattice vectors cannot serve as a periodic cell (an entry
// not finite, a zero volume, a face spacing below kMinCellSpacing, an edge longer than
// kMaxCellEdge), or an empty string when it can. Either handedness serves.
std::string cell_fault(const Eigen::Matrix3d& cell);

// The periodicity of a system: none (open space) or a triclinic box whose columns are the cell
// vectors a, b, c (Å).
struct UnitCell {
    enum class Kind { None, Triclinic };

    Kind kind = Kind::None;
    Eigen::Matrix3d matrix = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d inverse = Eigen::Matrix3d::Identity();

    // No periodicity; identity matrices.
    static UnitCell none();
    // A periodic box; the inverse is the adjugate over the determinant (non-finite when singular).
    static UnitCell new_triclinic(const Eigen::Matrix3d& matrix);

    bool periodic() const { return kind == Kind::Triclinic; }

    Eigen::Vector3d fractional(const Eigen::Vector3d& p) const { return inverse * p; }
    Eigen::Vector3d cartesian(const Eigen::Vector3d& s) const { return matrix * s; }

    // a - b, reduced to the minimum image in a periodic cell (fractional offsets rounded half
    // away from zero).
    Eigen::Vector3d distance_vector(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const {
        const Eigen::Vector3d d = a - b;
        if (kind == Kind::None) return d;
        Eigen::Vector3d s = inverse * d;
        for (int k = 0; k < 3; ++k) s[k] -= round_half_away(s[k]);
        return matrix * s;
    }

    // The fractional coordinates of p mapped into [0, 1) (periodic cells only): for each
    // component the remainder of division by 1 (sign of the dividend), plus 1 when negative.
    Eigen::Vector3d wrapped_fractional(const Eigen::Vector3d& p) const {
        Eigen::Vector3d s = inverse * p;
        for (int k = 0; k < 3; ++k) {
            double f = s[k] - trunc_toward_zero(s[k]);  // fmod(s, 1), exact
            if (f < 0.0) f += 1.0;
            // A tiny negative remainder plus one rounds to exactly 1.0: that point is the lower face.
            if (f >= 1.0) f = 0.0;
            s[k] = f;
        }
        return s;
    }

    // p mapped into the primary box; unchanged without periodicity.
    Eigen::Vector3d wrap_vector(const Eigen::Vector3d& p) const;
};

}  // namespace zolt
