/*
 * Computes the forces of one optimizer sweep from bond lengths, angles, planarity, torsions and
 * close contacts. Each pass reads the positions and adds its share to a common force list, which
 * the caller clears beforehand and turns into movement afterwards. Target lengths and geometries
 * are prepared once and must be indexed like the bonds and atoms. The pushes within a pass cancel
 * over the atoms involved, apart from rounding and the shortened third in the planarity pass, so
 * the molecule as a whole hardly drifts.
 */
#include "zolt/construct/vsepr_passes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/Geometry>

#include "zolt/model/elements.hpp"

namespace zolt::construct {

double bond_target_length(double radius_i_pm, double radius_j_pm, double order) {
    // The thresholds are lower bounds, so an order of 1.5 takes 0.92 and anything below it 1.0.
    // Dividing by 100 turns picometres into Å: two carbons at order 2 give (76 + 76) / 100 * 0.88
    // = 1.3376 Å.
    const float o = static_cast<float>(order);
    const double factor = o >= 3.0f ? 0.82 : o >= 2.0f ? 0.88 : o >= 1.5f ? 0.92 : 1.0;
    return (radius_i_pm + radius_j_pm) / 100.0 * factor;
}

std::vector<double> bond_target_lengths(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds) {
    std::vector<double> radius(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) radius[k] = get_covalent_radius(atomic_number_of(atoms[k].element));
    std::vector<double> target(bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        target[k] = bond_target_length(radius[bonds[k].i], radius[bonds[k].j], bonds[k].order);
    }
    return target;
}

void apply_bond_constraints(const Positions& positions, Positions& forces, const std::vector<Bond>& bonds,
                            const std::vector<double>& target_lengths) {
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const Bond& b = bonds[k];
        const Eigen::Vector3d d = positions[b.i] - positions[b.j];
        const double length = d.norm();
        // Coincident atoms have no direction to push along; the negated test also skips a NaN
        // length.
        if (!(length > 0.001)) continue;
        // A positive difference pushes the ends apart. For a target of 1.52 Å and a length of 1.42
        // Å each end gets 0.12, so a step of 0.15 widens the gap by 0.036 Å.
        const Eigen::Vector3d f = 1.2 * (target_lengths[k] - length) * (d / length);
        forces[b.i] += f;
        forces[b.j] -= f;
    }
}

void apply_angle_constraints(const Positions& positions, Positions& forces, const NeighbourLists& neighbours,
                             const std::vector<Geometry>& geometry) {
    // The cosine of each geometry's target angle is taken once, and each neighbour's bond length
    // is measured once per centre, not once per pair it is in.
    static_assert(static_cast<std::size_t>(Geometry::PentagonalBipyramidal) == 5, "one cosine per geometry");
    // The array is indexed by the enumerator's value, so a new Geometry needs a larger array as
    // well as a target angle.
    static const std::array<double, 6> kTargetCosine = [] {
        std::array<double, 6> cosine{};
        for (std::size_t g = 0; g < cosine.size(); ++g) cosine[g] = std::cos(target_angle(static_cast<Geometry>(g)));
        return cosine;
    }();
    std::vector<double> length;
    for (std::size_t c = 0; c < neighbours.size(); ++c) {
        const auto nb = neighbours.of(c);
        if (nb.size() < 2) continue;
        const double cos0 = kTargetCosine[static_cast<std::size_t>(geometry[c])];
        length.resize(nb.size());
        for (std::size_t x = 0; x < nb.size(); ++x) length[x] = (positions[nb[x]] - positions[c]).norm();
        for (std::size_t x = 0; x < nb.size(); ++x) {
            for (std::size_t y = x + 1; y < nb.size(); ++y) {
                const std::uint64_t a = nb[x], b = nb[y];
                const Eigen::Vector3d ab = positions[a] - positions[b];
                const double dist = ab.norm();
                if (!(dist > 0.001)) continue;
                const double r1 = length[x];
                const double r2 = length[y];
                // The law of cosines turns the angle into a distance between the two neighbours,
                // using the current bond lengths. Two bonds of 1.5 Å at a tetrahedral centre, with
                // cosine -1/3, give sqrt(2.25 + 2.25 + 1.5), about 2.45 Å. The max keeps rounding
                // from putting a negative number under the root.
                const double target = std::sqrt(std::max(r1 * r1 + r2 * r2 - 2.0 * r1 * r2 * cos0, 0.0));
                const Eigen::Vector3d f = 0.2 * (target - dist) * (ab / dist);
                forces[a] += f;
                forces[b] -= f;
            }
        }
    }
}

void apply_planarity_constraints(const Positions& positions, Positions& forces, const NeighbourLists& neighbours,
                                 const std::vector<Geometry>& geometry) {
    for (std::size_t c = 0; c < neighbours.size(); ++c) {
        const auto nb = neighbours.of(c);
        // With only two neighbours, centre and neighbours share a plane anyway, so there is
        // nothing to flatten.
        if (geometry[c] != Geometry::Trigonal || nb.size() != 3) continue;
        const Eigen::Vector3d& pa = positions[nb[0]];
        const Eigen::Vector3d normal = (positions[nb[1]] - pa).cross(positions[nb[2]] - pa);
        const double len = normal.norm();
        // Neighbours in one line span no plane, so the x axis stands in for the normal and avoids
        // a division by zero.
        const Eigen::Vector3d unit = len == 0.0 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d(normal / len);
        const double height = unit.dot(positions[c] - pa);
        // The normal's sign does not matter, because the height changes sign with it. At a height
        // of 0.3 Å the centre is pushed back by 0.15 and each neighbour about 0.05 the other way.
        const Eigen::Vector3d push = -0.5 * height * unit;
        forces[c] += push;
        for (std::uint64_t n : nb) forces[n] += -0.333 * push;
    }
}

void apply_torsion_constraints(const Positions& positions, Positions& forces, const std::vector<Bond>& bonds,
                               const NeighbourLists& neighbours, const std::vector<Geometry>& geometry) {
    for (const Bond& bond : bonds) {
        const std::uint64_t j = bond.i, k = bond.j;
        if (static_cast<float>(bond.order) < 1.5f) continue;
        if (geometry[j] != Geometry::Trigonal || geometry[k] != Geometry::Trigonal) continue;
        const Eigen::Vector3d b = positions[k] - positions[j];
        for (std::uint64_t i : neighbours.of(j)) {
            if (i == k) continue;
            const Eigen::Vector3d na = (positions[j] - positions[i]).cross(b);
            // When i, j and k are nearly in line the dihedral is undefined and the normal too
            // short to normalize; the test on l below does the same for the other end.
            if (na.squaredNorm() < 1e-6) continue;
            for (std::uint64_t l : neighbours.of(k)) {
                if (l == j) continue;
                const Eigen::Vector3d nb = b.cross(positions[l] - positions[k]);
                if (nb.squaredNorm() < 1e-6) continue;
                const Eigen::Vector3d ua = na.normalized(), ub = nb.normalized();
                // This is the sine of the dihedral i-j-k-l. The push is zero at 0 and 180 degrees
                // and strongest, 0.05, at 90; between 0 and 180 it turns i and l apart, toward
                // 180.
                const double sine = ua.cross(ub).dot(b.normalized());
                const double g = 0.05 * sine;
                forces[i] -= g * ua;
                forces[j] += g * ua;
                forces[l] += g * ub;
                forces[k] -= g * ub;
            }
        }
    }
}

void apply_repulsion_constraints(const Positions& positions, Positions& forces, const NeighbourLists& neighbours,
                                 ClosePairFinder& finder, PairSearch search) {
    for (const AtomPair& pair : finder.find(positions, search)) {
        // Bonded atoms and atoms sharing a neighbour are left to the bond and angle passes, whose
        // targets this push would otherwise disturb.
        if (neighbours.within_two_bonds(pair.a, pair.b)) continue;
        const Eigen::Vector3d d = positions[pair.a] - positions[pair.b];
        const double r = d.norm();
        // The push fades smoothly to zero at the 1.2 Å cutoff: at 1.0 Å it is 0.8 * 0.2 * 0.2 =
        // 0.032. The number must stay in step with kCloseCutoff, or pairs at the edge would feel a
        // sudden jump.
        const double m = 0.8 * (1.2 - r) * (1.2 - r);
        const Eigen::Vector3d f = m * (d / r);
        forces[pair.a] += f;
        forces[pair.b] -= f;
    }
}

}  // namespace zolt::construct
