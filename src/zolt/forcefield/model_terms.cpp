/*
 * Works out single bonded terms from difference vectors, without access to the cell or the atom
 * list. Angle terms share one route: angle_geometry gives the gradient of cos theta, and from_dcos
 * turns an energy derivative into three forces. Dihedrals take two calls, dihedral_geometry and
 * then cosine_series, and the caller must check valid between them.
 */
#include "zolt/forcefield/model_terms.hpp"

#include <cmath>
#include <numbers>

#include <Eigen/Geometry>

namespace zolt::forcefield {

using Vec3 = Eigen::Vector3d;

TermForces<2> harmonic_bond(const HarmonicBond& term, const Vec3& r) {
    TermForces<2> out;
    const double d = r.norm();
    const double dr = d - term.r0;
    // There is no factor one half, so k = 100 and a stretch of 0.1 give an energy of 1 and a force
    // of 20.
    out.energy = term.k * dr * dr;
    // Atoms at the same point define no direction; the energy stays but the force is zero.
    const Vec3 f = d > 0.0 ? Vec3(-2.0 * term.k * dr / d * r) : Vec3::Zero();
    out.force = {f, -f};
    return out;
}

namespace {

// The angle at the vertex and the gradient of cos theta with respect to the outer atoms.
struct AngleGeometry {
    double cos_theta, theta;
    Vec3 dcos_i, dcos_k;
};

AngleGeometry angle_geometry(const Vec3& d1, const Vec3& d2) {
    const double n1 = d1.norm(), n2 = d2.norm();
    AngleGeometry g;
    // atan2 stays accurate near 0 and 180 degrees, where acos loses digits, and gives an angle
    // from 0 to pi.
    g.theta = std::atan2(d1.cross(d2).norm(), d1.dot(d2));
    g.cos_theta = std::cos(g.theta);
    g.dcos_i = d2 / (n1 * n2) - g.cos_theta * d1 / (n1 * n1);
    g.dcos_k = d1 / (n1 * n2) - g.cos_theta * d2 / (n2 * n2);
    return g;
}

TermForces<3> from_dcos(double energy, double de_dcos, const AngleGeometry& g) {
    TermForces<3> out;
    out.energy = energy;
    const Vec3 fi = -de_dcos * g.dcos_i, fk = -de_dcos * g.dcos_k;
    // The vertex takes the opposite of the outer forces, so the term has no net force.
    out.force = {fi, Vec3(-(fi + fk)), fk};
    return out;
}

}  // namespace

TermForces<3> harmonic_angle(const HarmonicAngle& term, const Vec3& d1, const Vec3& d2) {
    const AngleGeometry g = angle_geometry(d1, d2);
    const double delta = g.theta - term.theta0 * std::numbers::pi / 180.0;
    const double energy = term.k * delta * delta;
    // dE/dcos = dE/dtheta / (-sin theta); at a straight or folded angle the gradient of theta
    // is undefined and the force is left at zero.
    const double sin_theta = std::sin(g.theta);
    if (sin_theta < 1e-8) return from_dcos(energy, 0.0, g);
    return from_dcos(energy, -2.0 * term.k * delta / sin_theta, g);
}

TermForces<3> fourier_angle(const FourierAngle& term, const Vec3& d1, const Vec3& d2) {
    const AngleGeometry g = angle_geometry(d1, d2);
    const double c = g.cos_theta;
    // The linear form is lowest, at zero, when the angle is 180 degrees, and needs no division by
    // sin theta.
    if (term.linear) return from_dcos(term.k * (1.0 + c), term.k, g);
    // 2c^2 - 1 is cos 2 theta, whose derivative by c gives the 4 c2 c below.
    const double energy = term.k * (term.c0 + term.c1 * c + term.c2 * (2.0 * c * c - 1.0));
    return from_dcos(energy, term.k * (term.c1 + 4.0 * term.c2 * c), g);
}

DihedralGeometry dihedral_geometry(const Vec3& b1, const Vec3& b2, const Vec3& b3) {
    DihedralGeometry g;
    const Vec3 m = b1.cross(b2), n = b2.cross(b3);
    const double m_sq = m.squaredNorm(), n_sq = n.squaredNorm(), b2_sq = b2.squaredNorm();
    // Returns with valid false and the gradient unset, before the divisions by these squares.
    if (m_sq < 1e-12 || n_sq < 1e-12 || b2_sq < 1e-12) return g;
    const double b2_len = std::sqrt(b2_sq);
    g.valid = true;
    g.phi = std::atan2(b2_len * b1.dot(n), m.dot(n));
    const Vec3 gi = -b2_len / m_sq * m;
    const Vec3 gl = b2_len / n_sq * n;
    const double p = b1.dot(b2) / b2_sq, q = b3.dot(b2) / b2_sq;
    // The four gradients sum to zero, so moving all atoms together leaves phi unchanged.
    g.gradient = {gi, Vec3(q * gl - (1.0 + p) * gi), Vec3(p * gi - (1.0 + q) * gl), gl};
    return g;
}

TermForces<4> cosine_series(const Cosine* cosines, std::size_t count, const DihedralGeometry& g) {
    TermForces<4> out;
    double de_dphi = 0.0;
    for (std::size_t c = 0; c < count; ++c) {
        // Phases are in degrees and phi in radians. With n = 2, phase 180 and phi = 0 the argument
        // is -pi and the energy is zero.
        const double arg = cosines[c].n * g.phi - cosines[c].phase * std::numbers::pi / 180.0;
        out.energy += cosines[c].k * (1.0 + std::cos(arg));
        de_dphi -= cosines[c].k * cosines[c].n * std::sin(arg);
    }
    for (std::size_t a = 0; a < 4; ++a) out.force[a] = -de_dphi * g.gradient[a];
    return out;
}

TermForces<4> plane_restraint(const PlaneRestraint& term, const Vec3& u, const Vec3& s, const Vec3& t) {
    TermForces<4> out;
    const Vec3 w = s.cross(t);
    if (w.squaredNorm() < 1e-9) {
        // Neighbours in a line span no plane. Eigen vectors start uninitialised, so the zeros must
        // be written out.
        out.force.fill(Vec3::Zero());
        return out;
    }
    const Vec3 normal = w / w.norm();
    const double h = normal.dot(u);
    out.energy = term.k * h * h;
    const Vec3 f = 2.0 * term.k * h * normal;
    // Each neighbour gets reaction times the centre's force; the net force vanishes when reaction
    // is -1/3.
    out.force = {f, term.reaction * f, term.reaction * f, term.reaction * f};
    return out;
}

}  // namespace zolt::forcefield
