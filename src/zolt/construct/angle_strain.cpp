/*
 * Scores how far a template's bond angles lie from their natural values, as a count of strained
 * angles and the worst deviation, which less_strained then ranks. The measurement types the
 * molecule for UFF, lists the bonded neighbours and visits each pair of neighbours once at each
 * centre it checks. The molecule itself is not changed.
 */
#include "zolt/construct/angle_strain.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "zolt/construct/vsepr_geometry.hpp"
#include "zolt/forcefield/relaxation.hpp"

namespace zolt::construct {
namespace {

constexpr double kDegree = 180.0 / std::numbers::pi;
constexpr double kLowestCheckedAngle = 90.0;  // degrees; at or below: square-planar and octahedral rows

bool contains(const std::vector<std::size_t>& list, std::size_t x) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

// a and b close a three- or four-membered ring through c: bonded to each other, or sharing a
// neighbour other than c.
bool in_small_ring(std::size_t a, std::size_t b, std::size_t c, const std::vector<std::vector<std::size_t>>& neighbours) {
    if (contains(neighbours[a], b)) return true;
    for (std::size_t x : neighbours[a]) {
        // The centre is a neighbour of both atoms, so it has to be left out; otherwise each angle
        // would look like part of a ring and be skipped.
        if (x != c && contains(neighbours[b], x)) return true;
    }
    return false;
}

double angle_degrees(const Eigen::Vector3d& u, const Eigen::Vector3d& v) {
    const double norms = u.norm() * v.norm();
    // Coincident atoms give no direction and are reported as 0 degrees.
    if (norms <= 0.0) return 0.0;
    // Rounding can push the cosine of a straight or zero angle just past 1 in size, where acos
    // would return NaN.
    return std::acos(std::clamp(u.dot(v) / norms, -1.0, 1.0)) * kDegree;
}

}  // namespace

bool less_strained(const AngleStrain& a, const AngleStrain& b) {
    // One strained angle with a worst deviation of 40 ranks ahead of two with a worst of 15.
    return a.strained != b.strained ? a.strained < b.strained : a.worst < b.worst;
}

AngleStrain measure_angle_strain(const MoleculeTemplate& molecule, double tolerance_degrees) {
    forcefield::TypedSystem typed = forcefield::as_uff_system(molecule);
    const std::vector<const forcefield::UffParams*>& params = typed.atom_params();
    const std::vector<std::uint64_t> steric = steric_numbers(molecule.atoms, molecule.bonds);

    const auto neighbours = bond_partners(molecule.bonds, molecule.atoms.size());

    AngleStrain out;
    for (std::size_t c = 0; c < neighbours.size(); ++c) {
        const auto& around = neighbours[c];
        if (around.size() < 2 || around.size() > 4) continue;
        // The parameter row is already in degrees, while the VSEPR target is in radians and is
        // converted.
        const double natural = params[c] != nullptr ? params[c]->bond_angle
                                                    : target_angle(geometry_for_steric_number(steric[c])) * kDegree;
        if (natural <= kLowestCheckedAngle) continue;
        const Eigen::Vector3d& centre = molecule.atoms[c].position;
        for (std::size_t x = 0; x < around.size(); ++x) {
            for (std::size_t y = x + 1; y < around.size(); ++y) {
                if (in_small_ring(around[x], around[y], c, neighbours)) continue;
                const double angle = angle_degrees(molecule.atoms[around[x]].position - centre,
                                                   molecule.atoms[around[y]].position - centre);
                const double deviation = std::abs(angle - natural);
                // The worst value also takes in deviations within the tolerance. With a natural
                // angle of 109.5, a measured 120 deviates by 10.5: strained at a tolerance of 10,
                // but not at 10.5, since the comparison is strict.
                out.worst = std::max(out.worst, deviation);
                if (deviation > tolerance_degrees) ++out.strained;
            }
        }
    }
    return out;
}

}  // namespace zolt::construct
