#pragma once
#include <algorithm>
#include <cmath>
#include <optional>

#include <Eigen/Core>

#include "zolt/forcefield/typed_atom.hpp"
#include "zolt/forcefield/uff_params.hpp"

namespace zolt::forcefield {

// Results of one interaction: energy (kcal/mol) and the force on each atom (kcal/mol/Å) in the
// order of the atoms' roles. For pair terms the force on j is the negative of force_i.
struct PairTerm {
    double energy;
    Eigen::Vector3d force_i;
};
struct AngleTerm {
    double energy;
    Eigen::Vector3d force_i, force_j, force_k;
};
struct TorsionTerm {
    double energy;
    Eigen::Vector3d force_i, force_j, force_k, force_l;
};

// Each term returns nothing when an atom it needs has no parameter row (nullptr), the geometry is
// degenerate or the pair lies beyond the cutoff. Overloads taking atoms look the parameters up by
// their `uff_type`.

// Natural bond length r0 = r_I + r_J + r_BO - r_EN (Å).
double natural_bond_length(const UffParams& pi, const UffParams& pj, float order);
// Bond force constant k = 664.12 Z_I Z_J / r0^3 (kcal/mol/Å²) of the energy k/2 (d - r0)^2.
double bond_force_constant(const UffParams& pi, const UffParams& pj, double r0);

// Coefficients of the angle energy about the vertex j: K (1 + cos theta) at a linear centre,
// otherwise K (c0 + c1 cos theta + c2 cos 2 theta).
struct AngleCoefficients {
    double k;
    bool linear;
    double c0, c1, c2;  // zero at a linear centre
};
AngleCoefficients angle_coefficients(const UffParams& pi, const UffParams& pj, const UffParams& pk);

// Barrier V (kcal/mol) and periodicity n of the torsion about a bond j-k of the given order:
// E = V/2 (1 - cos(n pi) cos(n phi)).
struct TorsionBarrier {
    double v;
    int n;
};
TorsionBarrier torsion_barrier(const UffParams& pj, const UffParams& pk, float order);

// Harmonic bond of natural length r0 and force constant k; r = position_i - position_j.
std::optional<PairTerm> bond_term(double r0, double k, const Eigen::Vector3d& r);
// Harmonic bond; r = position_i - position_j.
std::optional<PairTerm> calculate_bond(const UffParams* pi, const UffParams* pj, float order,
                                       const Eigen::Vector3d& r);
std::optional<PairTerm> calculate_bond(const TypedAtom& i, const TypedAtom& j, float order, const Eigen::Vector3d& r);

// Cosine-Fourier angle with coefficients `a` about the vertex j; d1 = position_i - position_j,
// d2 = position_k - position_j.
std::optional<AngleTerm> angle_term(const AngleCoefficients& a, const Eigen::Vector3d& d1, const Eigen::Vector3d& d2);
// Cosine-Fourier angle about the vertex j; d1 = position_i - position_j, d2 = position_k - position_j.
std::optional<AngleTerm> calculate_angle(const UffParams* pi, const UffParams* pj, const UffParams* pk,
                                         const Eigen::Vector3d& d1, const Eigen::Vector3d& d2);
std::optional<AngleTerm> calculate_angle(const TypedAtom& i, const TypedAtom& j, const TypedAtom& k, const Eigen::Vector3d& d1,
                                         const Eigen::Vector3d& d2);

// Torsion i-j-k-l about a bond j-k with the given barrier; b1 = p_j - p_i, b2 = p_k - p_j,
// b3 = p_l - p_k.
std::optional<TorsionTerm> torsion_term(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2, const Eigen::Vector3d& b3,
                                        const TorsionBarrier& barrier);

// The torsion in two halves, for the torsions about one bond j-k: what depends on one outer atom
// alone (i with b1, or l with b3) is computed once per outer atom and combined for every pair
// (i, l); torsion_term is this with one of each.
struct TorsionAxis {
    Eigen::Vector3d b2;
    double length, length_sq;
    explicit TorsionAxis(const Eigen::Vector3d& b2_in) : b2(b2_in), length(b2_in.norm()), length_sq(length * length) {}
};
struct TorsionArm {
    Eigen::Vector3d normal;  // b1 x b2 (atom i) or b2 x b3 (atom l)
    double normal_sq, normal_len;
    double along;  // b1 . b2 or b3 . b2
    // Atom i only: m = (b1 x b2) x b2 / |b2| and its length.
    Eigen::Vector3d m = Eigen::Vector3d::Zero();
    double m_len = 0.0;
    bool degenerate;  // |normal|^2 below 1e-9: no torsion through this atom
};
TorsionArm torsion_arm_i(const Eigen::Vector3d& b1, const TorsionAxis& axis);
TorsionArm torsion_arm_l(const Eigen::Vector3d& b3, const TorsionAxis& axis);
std::optional<TorsionTerm> torsion_term(const TorsionArm& i, const TorsionAxis& axis, const TorsionArm& l,
                                        const TorsionBarrier& barrier);
// The same with the barrier of the bond's parameters and order.
std::optional<TorsionTerm> calculate_torsion(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2,
                                             const Eigen::Vector3d& b3, const UffParams* pj, const UffParams* pk,
                                             float order);
std::optional<TorsionTerm> calculate_torsion(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2,
                                             const Eigen::Vector3d& b3, const TypedAtom& j, const TypedAtom& k, float order);

// A pair separation r = position_i - position_j with its squared length, length and reciprocal
// length (shared by the pair terms, so one division serves both).
struct PairSeparation {
    Eigen::Vector3d r;
    double r_sq;
    double dist;
    double inv_dist;
    explicit PairSeparation(const Eigen::Vector3d& v)
        : r(v), r_sq(v.squaredNorm()), dist(std::sqrt(r_sq)), inv_dist(1.0 / dist) {}
};

// The van der Waals cutoff and its switching range, from 0.9 rc to rc.
struct VdwSwitch {
    double cutoff_sq, rc, r_on, inv_width;
    explicit VdwSwitch(double cutoff_sq_in)
        : cutoff_sq(cutoff_sq_in), rc(std::sqrt(cutoff_sq_in)), r_on(0.9 * rc), inv_width(1.0 / (rc - r_on)) {}
};

// Switched Lennard-Jones 12-6 van der Waals term with x = sqrt(x_I x_J) and depth
// scale * root_depth, root_depth = sqrt(D_I D_J).
inline std::optional<PairTerm> lj_term(const PairSeparation& sep, double x, double root_depth, const VdwSwitch& sw,
                                       double scale) {
    if (sep.r_sq >= sw.cutoff_sq || sep.r_sq <= 1e-12) return std::nullopt;
    const double depth = scale * root_depth;
    // Very close pairs are treated as if at 0.1 x, so the energy stays finite.
    const double t = std::max(sep.dist, 0.1 * x);
    const double inv_t = t > sep.dist ? 1.0 / t : sep.inv_dist;
    const double q = x * inv_t;
    const double q6 = q * q * q * q * q * q;
    const double q12 = q6 * q6;
    const double e0 = depth * (q12 - 2.0 * q6);
    const double f0 = 12.0 * depth * inv_t * (q12 - q6);
    // Switch s(v) with v the position in the switching range; below r_on v = 0 gives exactly s = 1
    // and ds = 0, so no branch is needed.
    const double v = std::max(t - sw.r_on, 0.0) * sw.inv_width;
    const double v2 = v * v, v3 = v2 * v, v4 = v3 * v, v5 = v4 * v;
    const double s = 1.0 - 10.0 * v3 + 15.0 * v4 - 6.0 * v5;
    const double ds = (60.0 * v3 - 30.0 * v2 - 30.0 * v4) * sw.inv_width;
    // Repulsion is capped at 10000, attraction at 500; the direction is the true separation.
    const double f = std::clamp(f0 * s - e0 * ds, -500.0, 10000.0);
    return PairTerm{e0 * s, sep.r * (f * sep.inv_dist)};
}

// Switched Lennard-Jones 12-6 van der Waals term; r = position_i - position_j; cutoff_sq is the
// squared cutoff and scale the pair's factor.
std::optional<PairTerm> calculate_lj(const Eigen::Vector3d& r, const UffParams* pi, const UffParams* pj,
                                     double cutoff_sq, double scale);
std::optional<PairTerm> calculate_lj(const Eigen::Vector3d& r, const TypedAtom& i, const TypedAtom& j, double cutoff_sq,
                                     double scale);

// Damped shifted Coulomb term: damping alpha = 0.35 / Å, Coulomb constant 332.0637 kcal·Å/mol/e².
inline constexpr double kCoulombConstant = 332.0637;
inline constexpr double kCoulombAlpha = 0.35;
inline constexpr double kCoulombAlphaSq = kCoulombAlpha * kCoulombAlpha;
inline constexpr double kTwoAlphaOverSqrtPi = 0.39493270848342943;

// Complementary error function, Chebyshev approximation (fractional error below 1.2e-7).
inline double erfcc(double z) {
    const double a = std::abs(z);
    const double t = 1.0 / (1.0 + 0.5 * a);
    const double value =
        t * std::exp(-a * a - 1.26551223 +
                     t * (1.00002368 +
                          t * (0.37409196 +
                               t * (0.09678418 +
                                    t * (-0.18628806 +
                                         t * (0.27886807 +
                                              t * (-1.13520398 +
                                                   t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
    return z >= 0.0 ? value : 2.0 - value;
}

// Shift constants of the damped Coulomb term at a cutoff.
struct CoulombShift {
    double cutoff;
    double energy;  // erfc(alpha rc) / rc
    double force;   // erfc(alpha rc) / rc^2 + 2 alpha / sqrt(pi) exp(-alpha^2 rc^2) / rc
    static CoulombShift at(double cutoff);
};

// The energy carries only the potential shift, the force only the force shift, so the force is
// not exactly minus the energy's gradient.
inline std::optional<PairTerm> coulomb_term(const PairSeparation& sep, double qi, double qj, const CoulombShift& shift,
                                            double scale) {
    if (std::abs(qi) < 1e-12 || std::abs(qj) < 1e-12) return std::nullopt;
    if (sep.r_sq >= shift.cutoff * shift.cutoff || sep.r_sq <= 1e-12) return std::nullopt;
    const double a = kCoulombConstant * qi * qj * scale;
    const double inv_dist = sep.inv_dist;
    const double damped = erfcc(kCoulombAlpha * sep.dist);
    const double energy = a * (damped * inv_dist - shift.energy);
    const double f = std::clamp(
        a * ((damped * inv_dist + kTwoAlphaOverSqrtPi * std::exp(-kCoulombAlphaSq * sep.r_sq)) * inv_dist - shift.force),
        -1000.0, 1000.0);
    return PairTerm{energy, sep.r * (f * inv_dist)};
}

// Damped shifted Coulomb term; r = position_i - position_j.
std::optional<PairTerm> calculate_coulomb(const Eigen::Vector3d& r, double qi, double qj, double cutoff, double scale);

}  // namespace zolt::forcefield
