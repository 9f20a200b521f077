/*
 * Evaluates single bonded and non-bonded interactions, giving an energy and the force on each
 * atom. Data flows in two stages: parameter rows become coefficients (a bond length and force
 * constant, an angle expansion, a torsion barrier), and these are combined with the geometry in
 * the term functions. The calculate_ functions chain both stages after rejecting null rows, and
 * their TypedAtom overloads first look the rows up by label. No state is kept between calls, so
 * coefficients can be computed once and reused for many geometries.
 */
#include "zolt/forcefield/interactions.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <Eigen/Geometry>

namespace zolt::forcefield {
namespace {

constexpr double kDegree = 0.017453292519943295;  // radians per degree
constexpr double kBondForceUnit = 664.12;         // UFF force-constant prefactor, kcal·Å/mol/e²

}  // namespace

// Only orders above 1 shorten the bond. With both radii 0.75, equal electronegativities and order
// 2, r_bo = -0.1332 * 1.5 * 0.6931 = -0.1385 and r_en = 0, so r0 is about 1.3615.
double natural_bond_length(const UffParams& pi, const UffParams& pj, float order) {
    const double ri = pi.bond_radius, rj = pj.bond_radius;
    // fmax drops the logarithm of a non-positive order (-inf or NaN): no correction at or below 1.
    const double r_bo = -0.1332 * (ri + rj) * std::fmax(std::log(static_cast<double>(order)), 0.0);
    const double chi_i = pi.electronegativity, chi_j = pj.electronegativity;
    const double root_diff = std::sqrt(chi_i) - std::sqrt(chi_j);
    const double r_en = ri * rj * root_diff * root_diff / (chi_i * ri + chi_j * rj);
    return ri + rj + r_bo - r_en;
}

double bond_force_constant(const UffParams& pi, const UffParams& pj, double r0) {
    // The cube makes k sensitive to r0, so pass the length from natural_bond_length for the same
    // pair. Unit charges at r0 = 1.5 give 664.12 / 3.375, about 196.8.
    return kBondForceUnit * pi.effective_charge * pj.effective_charge / (r0 * r0 * r0);
}

std::optional<PairTerm> bond_term(double r0, double k, const Eigen::Vector3d& r) {
    const double d = r.norm();
    // Coinciding atoms leave no direction for the force, and the division by d below would blow
    // up.
    if (d < 1e-6) return std::nullopt;
    const double stretch = d - r0;
    // A stretched bond gives a negative f, which pulls i towards j. Only the force is capped: k =
    // 700 and a stretch of 2 give f = -1000 instead of -1400, while the energy stays at the full
    // 1400.
    const double f = std::clamp(-k * stretch, -1000.0, 1000.0);
    return PairTerm{0.5 * k * stretch * stretch, f * r / d};
}

std::optional<PairTerm> calculate_bond(const UffParams* pi, const UffParams* pj, float order,
                                       const Eigen::Vector3d& r) {
    if (pi == nullptr || pj == nullptr) return std::nullopt;
    const double r0 = natural_bond_length(*pi, *pj, order);
    return bond_term(r0, bond_force_constant(*pi, *pj, r0), r);
}

std::optional<PairTerm> calculate_bond(const TypedAtom& i, const TypedAtom& j, float order, const Eigen::Vector3d& r) {
    return calculate_bond(get_uff_params(i.uff_type), get_uff_params(j.uff_type), order, r);
}

AngleCoefficients angle_coefficients(const UffParams& pi, const UffParams& pj, const UffParams& pk) {
    const double theta0 = pj.bond_angle * kDegree;
    const double c0 = std::cos(theta0);
    // Ideal lengths from bond radii only; r_IK by the law of cosines at theta_0.
    const double r_ij = pi.bond_radius + pj.bond_radius;
    const double r_jk = pk.bond_radius + pj.bond_radius;
    // The floor keeps r_ik away from zero, since the force constant divides by its fifth power.
    // With both lengths 1.5 and a 90 degree angle the value is 4.5.
    const double r_ik_sq = std::max(r_ij * r_ij + r_jk * r_jk - 2.0 * r_ij * r_jk * c0, 1e-6);
    const double r_ik = std::sqrt(r_ik_sq);
    // Computed ahead of the linear test because both forms need it. At 180 degrees the first part
    // vanishes and the second becomes +r_ik_sq, so k stays positive.
    const double k = kBondForceUnit * pi.effective_charge * pk.effective_charge / (r_ik_sq * r_ik_sq * r_ik) *
                     (3.0 * r_ij * r_jk * (1.0 - c0 * c0) - r_ik_sq * c0);
    // Linear centre: the general expansion would divide by sin^2(theta_0) = 0.
    if (std::abs(theta0 - std::numbers::pi) < 1e-4) return {k, true, 0.0, 0.0, 0.0};
    // These coefficients put the energy minimum, with value zero, at theta_0. For 120 degrees
    // (cosine -0.5) they are c2 = 1/3, c1 = 2/3 and c0 = 0.5, and the sum 0.5 - 1/3 - 1/6 is 0.
    const double c2 = 1.0 / (4.0 * (1.0 - c0 * c0));
    return {k, false, c2 * (2.0 * c0 * c0 + 1.0), -4.0 * c2 * c0, c2};
}

std::optional<AngleTerm> angle_term(const AngleCoefficients& a, const Eigen::Vector3d& d1, const Eigen::Vector3d& d2) {
    const double n1 = d1.norm(), n2 = d2.norm();
    if (n1 < 1e-6 || n2 < 1e-6) return std::nullopt;
    // Rounding can carry the quotient slightly past 1 in size; the clamp keeps the linear form's
    // energy from dipping below zero.
    const double cos_t = std::clamp(d1.dot(d2) / (n1 * n2), -1.0, 1.0);

    double energy, de_dcos;
    if (a.linear) {
        energy = a.k * (1.0 + cos_t);
        de_dcos = a.k;
    } else {
        const double cos_2t = 2.0 * cos_t * cos_t - 1.0;
        energy = a.k * (a.c0 + a.c1 * cos_t + a.c2 * cos_2t);
        // Differentiating by the cosine rather than the angle avoids a division by sin(theta),
        // which vanishes when the three atoms line up.
        de_dcos = a.k * (a.c1 + 4.0 * a.c2 * cos_t);
    }

    const double inv12 = 1.0 / (n1 * n2);
    // Each component is limited on its own, so a capped force may also change direction.
    const auto clamp_each = [](Eigen::Vector3d v) {
        for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c], -2000.0, 2000.0);
        return v;
    };
    const Eigen::Vector3d fi = clamp_each(-de_dcos * (d2 * inv12 - cos_t * d1 / (n1 * n1)));
    const Eigen::Vector3d fk = clamp_each(-de_dcos * (d1 * inv12 - cos_t * d2 / (n2 * n2)));
    // The force on j is taken from the already clamped end forces, so the three still sum to zero
    // when a cap applies.
    return AngleTerm{energy, fi, -(fi + fk), fk};
}

std::optional<AngleTerm> calculate_angle(const UffParams* pi, const UffParams* pj, const UffParams* pk,
                                         const Eigen::Vector3d& d1, const Eigen::Vector3d& d2) {
    if (pi == nullptr || pj == nullptr || pk == nullptr) return std::nullopt;
    return angle_term(angle_coefficients(*pi, *pj, *pk), d1, d2);
}

std::optional<AngleTerm> calculate_angle(const TypedAtom& i, const TypedAtom& j, const TypedAtom& k, const Eigen::Vector3d& d1,
                                         const Eigen::Vector3d& d2) {
    return calculate_angle(get_uff_params(i.uff_type), get_uff_params(j.uff_type), get_uff_params(k.uff_type), d1,
                           d2);
}

TorsionBarrier torsion_barrier(const UffParams& pj, const UffParams& pk, float order) {
    double v = 5.0 * std::sqrt(pj.torsion_barrier * pk.torsion_barrier);
    // Orders above 1.2 get a twofold barrier that grows with order: 1.5 multiplies v by 1 + 4.18 *
    // 0.5 = 3.09. Lower orders are threefold and ignore the order.
    if (order > 1.2f) return {v * (1.0 + 4.18 * (static_cast<double>(order) - 1.0)), 2};
    return {v, 3};
}

TorsionArm torsion_arm_i(const Eigen::Vector3d& b1, const TorsionAxis& axis) {
    TorsionArm arm;
    arm.normal = b1.cross(axis.b2);
    arm.normal_sq = arm.normal.squaredNorm();
    arm.degenerate = arm.normal_sq < 1e-9;
    arm.normal_len = std::sqrt(arm.normal_sq);
    arm.along = b1.dot(axis.b2);
    // m is perpendicular to both the normal and the axis, and gives torsion_term the sign of phi.
    // A zero-length axis makes it NaN, but the normal is then zero too, so the arm is marked
    // degenerate and m is not used.
    arm.m = arm.normal.cross(axis.b2) / axis.length;
    arm.m_len = arm.m.norm();
    return arm;
}

// Leaves m at zero because torsion_term reads it from the i arm only; the two arms are therefore
// not interchangeable.
TorsionArm torsion_arm_l(const Eigen::Vector3d& b3, const TorsionAxis& axis) {
    TorsionArm arm;
    arm.normal = axis.b2.cross(b3);
    arm.normal_sq = arm.normal.squaredNorm();
    arm.degenerate = arm.normal_sq < 1e-9;
    arm.normal_len = std::sqrt(arm.normal_sq);
    arm.along = b3.dot(axis.b2);
    return arm;
}

std::optional<TorsionTerm> torsion_term(const TorsionArm& i, const TorsionAxis& axis, const TorsionArm& l,
                                        const TorsionBarrier& barrier) {
    // This must come first: the code below divides by the lengths and squared lengths of both
    // normals.
    if (i.degenerate || l.degenerate) return std::nullopt;
    const Eigen::Vector3d& na = i.normal;
    const Eigen::Vector3d& nb = l.normal;
    const double y = std::clamp(i.m.dot(nb) / (i.m_len * l.normal_len), -1.0, 1.0);
    const double x = std::clamp(na.dot(nb) / (i.normal_len * l.normal_len), -1.0, 1.0);
    // cos(n phi) and sin(n phi) of phi = atan2(y, x) by the multiple-angle formulas.
    const double h = std::sqrt(x * x + y * y);
    // Dividing by h puts c and s back on the unit circle, which the multiple-angle formulas
    // assume. If both projections vanish, phi is taken as 0.
    const double c = h > 0.0 ? x / h : 1.0, s = h > 0.0 ? y / h : 0.0;

    const auto [v, n] = barrier;
    // Only n = 2 and n = 3 are supported, the two values torsion_barrier returns; the formulas
    // treat anything else as threefold. For n = 3 and phi = 60 degrees, cos(3 phi) = 0.5 * (1 - 3)
    // = -1, so the energy is 0.
    const double cos_npi = n == 2 ? 1.0 : -1.0;
    const double cos_nphi = n == 2 ? c * c - s * s : c * (4.0 * c * c - 3.0);
    const double sin_nphi = n == 2 ? 2.0 * s * c : s * (3.0 - 4.0 * s * s);
    const double energy = 0.5 * v * (1.0 - cos_npi * cos_nphi);
    // g is dE/dphi, from which all four forces follow.
    const double g = 0.5 * v * n * cos_npi * sin_nphi;

    const double b2_len = axis.length;
    const double b2_sq = axis.length_sq;
    // The outer forces act along the plane normals, with size |g| divided by the atom's distance
    // from the j-k axis.
    const Eigen::Vector3d fi = -g * b2_len / i.normal_sq * na;
    const Eigen::Vector3d fl = g * b2_len / l.normal_sq * nb;
    // This split between j and k leaves no net torque, and taking fk as the negative sum leaves no
    // net force.
    const Eigen::Vector3d fj = -(1.0 + i.along / b2_sq) * fi + (l.along / b2_sq) * fl;
    const Eigen::Vector3d fk = -(fi + fj + fl);
    return TorsionTerm{energy, fi, fj, fk, fl};
}

std::optional<TorsionTerm> torsion_term(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2, const Eigen::Vector3d& b3,
                                        const TorsionBarrier& barrier) {
    const TorsionAxis axis(b2);
    // Builds both arms for a single torsion. When several outer atoms share the bond, build each
    // arm once and call the other overload.
    return torsion_term(torsion_arm_i(b1, axis), axis, torsion_arm_l(b3, axis), barrier);
}

std::optional<TorsionTerm> calculate_torsion(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2,
                                             const Eigen::Vector3d& b3, const UffParams* pj, const UffParams* pk,
                                             float order) {
    if (pj == nullptr || pk == nullptr) return std::nullopt;
    return torsion_term(b1, b2, b3, torsion_barrier(*pj, *pk, order));
}

std::optional<TorsionTerm> calculate_torsion(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2,
                                             const Eigen::Vector3d& b3, const TypedAtom& j, const TypedAtom& k, float order) {
    return calculate_torsion(b1, b2, b3, get_uff_params(j.uff_type), get_uff_params(k.uff_type), order);
}

std::optional<PairTerm> calculate_lj(const Eigen::Vector3d& r, const UffParams* pi, const UffParams* pj,
                                     double cutoff_sq, double scale) {
    if (pi == nullptr || pj == nullptr) return std::nullopt;
    // Both parameters mix by geometric mean. The mixed distance is where the unswitched well is
    // deepest: there q = 1 and the energy is minus the depth.
    return lj_term(PairSeparation(r), std::sqrt(pi->vdw_distance * pj->vdw_distance),
                   std::sqrt(pi->vdw_depth * pj->vdw_depth), VdwSwitch(cutoff_sq), scale);
}

std::optional<PairTerm> calculate_lj(const Eigen::Vector3d& r, const TypedAtom& i, const TypedAtom& j, double cutoff_sq,
                                     double scale) {
    return calculate_lj(r, get_uff_params(i.uff_type), get_uff_params(j.uff_type), cutoff_sq, scale);
}

// Records the damped energy and force factors at the cutoff, which coulomb_term subtracts so that
// both fall to zero there. It uses the same erfcc as that term so the values cancel, and the
// cutoff must be positive because it divides.
CoulombShift CoulombShift::at(double cutoff) {
    const double e = erfcc(kCoulombAlpha * cutoff);
    return CoulombShift{
        cutoff, e / cutoff,
        e / (cutoff * cutoff) + kTwoAlphaOverSqrtPi * std::exp(-kCoulombAlphaSq * cutoff * cutoff) / cutoff};
}

std::optional<PairTerm> calculate_coulomb(const Eigen::Vector3d& r, double qi, double qj, double cutoff, double scale) {
    // The shift is recomputed on each call; a loop with one cutoff can build it once and call
    // coulomb_term directly.
    return coulomb_term(PairSeparation(r), qi, qj, CoulombShift::at(cutoff), scale);
}

}  // namespace zolt::forcefield
