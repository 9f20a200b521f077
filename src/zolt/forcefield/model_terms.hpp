#pragma once
// The energy and forces of one bonded term of a ForceFieldModel, given the minimum-image vectors
// between its atoms. Forces are the exact negative gradients of the energies.
#include <array>

#include <Eigen/Core>

#include "zolt/forcefield/force_field_model.hpp"

namespace zolt::forcefield {

template <std::size_t N>
struct TermForces {
    double energy = 0.0;
    std::array<Eigen::Vector3d, N> force;
};

// r = position_i - position_j.
TermForces<2> harmonic_bond(const HarmonicBond& term, const Eigen::Vector3d& r);
// d1 = position_i - position_j, d2 = position_k - position_j (j the vertex).
TermForces<3> harmonic_angle(const HarmonicAngle& term, const Eigen::Vector3d& d1, const Eigen::Vector3d& d2);
TermForces<3> fourier_angle(const FourierAngle& term, const Eigen::Vector3d& d1, const Eigen::Vector3d& d2);

// The IUPAC dihedral angle of i-j-k-l (radians, in (-pi, pi]) from b1 = p_j - p_i,
// b2 = p_k - p_j, b3 = p_l - p_k, and its gradient with respect to the four positions; nothing
// useful (valid false) when three atoms are collinear.
struct DihedralGeometry {
    bool valid = false;
    double phi = 0.0;
    std::array<Eigen::Vector3d, 4> gradient;
};
DihedralGeometry dihedral_geometry(const Eigen::Vector3d& b1, const Eigen::Vector3d& b2, const Eigen::Vector3d& b3);

// Sum of k (1 + cos(n phi - phase)) over the cosines, with forces.
TermForces<4> cosine_series(const Cosine* cosines, std::size_t count, const DihedralGeometry& g);

// u = p_A - p_centre, s = p_B - p_A, t = p_C - p_A (A, B, C the neighbours).
TermForces<4> plane_restraint(const PlaneRestraint& term, const Eigen::Vector3d& u, const Eigen::Vector3d& s,
                              const Eigen::Vector3d& t);

}  // namespace zolt::forcefield
