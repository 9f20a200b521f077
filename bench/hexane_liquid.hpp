#pragma once
// A periodic liquid of hexane for the benchmarks: extended chains on a lattice at 0.7 g/cm³,
// with small partial charges so that every term of the force field is active.
#include <cmath>
#include <vector>

#include <Eigen/Geometry>

#include "zolt/forcefield/typed_system.hpp"

namespace zolt::bench {

using Vec3 = Eigen::Vector3d;

struct HexaneMolecule {
    std::vector<forcefield::TypedAtom> atoms;
    std::vector<forcefield::TypedBond> bonds;
};

// Tetrahedral directions completing a centre that already has bonds along `taken` (unit vectors).
inline std::vector<Vec3> remaining_tetrahedral(const std::vector<Vec3>& taken) {
    if (taken.size() == 1) {
        const Vec3 axis = -taken[0];
        Vec3 p = axis.cross(Vec3::UnitZ());
        if (p.norm() < 1e-3) p = axis.cross(Vec3::UnitY());
        p.normalize();
        const Vec3 q = axis.cross(p);
        std::vector<Vec3> out;
        for (int k = 0; k < 3; ++k) {
            const double t = 2.0 * M_PI * k / 3.0;
            out.push_back(axis / 3.0 + std::sqrt(8.0 / 9.0) * (p * std::cos(t) + q * std::sin(t)));
        }
        return out;
    }
    const Vec3 bisector = -(taken[0] + taken[1]).normalized();
    const Vec3 normal = taken[0].cross(taken[1]).normalized();
    const double half = 0.5 * 109.47 * M_PI / 180.0;
    return {bisector * std::cos(half) + normal * std::sin(half), bisector * std::cos(half) - normal * std::sin(half)};
}

// One all-trans hexane along x, starting at the origin.
inline HexaneMolecule hexane() {
    HexaneMolecule m;
    const double step = 1.53 * std::sin(0.5 * 109.47 * M_PI / 180.0);
    const double rise = 1.53 * std::cos(0.5 * 109.47 * M_PI / 180.0);
    std::vector<Vec3> carbons;
    for (int c = 0; c < 6; ++c) carbons.emplace_back(c * step, (c % 2) * rise, 0.0);
    for (int c = 0; c < 6; ++c) {
        m.atoms.emplace_back(6, carbons[c]);
        m.atoms.back().charge = (c == 0 || c == 5) ? -0.09 : -0.06;
        if (c > 0) m.bonds.push_back({static_cast<std::size_t>(c - 1), static_cast<std::size_t>(c), 1.0f});
    }
    for (int c = 0; c < 6; ++c) {
        std::vector<Vec3> taken;
        if (c > 0) taken.push_back((carbons[c - 1] - carbons[c]).normalized());
        if (c < 5) taken.push_back((carbons[c + 1] - carbons[c]).normalized());
        for (const Vec3& dir : remaining_tetrahedral(taken)) {
            m.atoms.emplace_back(1, carbons[c] + 1.09 * dir);
            m.atoms.back().charge = 0.03;
            m.bonds.push_back({static_cast<std::size_t>(c), m.atoms.size() - 1, 1.0f});
        }
    }
    return m;
}

// Hexane on an na x nb x nb lattice (chains along x), 20 atoms per molecule, in an orthorhombic
// box scaled to 0.7 g/cm³ (86.18 g/mol per molecule).
inline forcefield::TypedSystem hexane_liquid(std::size_t na, std::size_t nb) {
    const HexaneMolecule one = hexane();
    const double volume_per_molecule = 86.18 / (0.7 * 0.602214076);  // Å³
    // 10.5 Å along the chains (terminal hydrogens 2.5 Å apart), equal spacing across them.
    const double across = std::sqrt(volume_per_molecule / 10.5);
    const Vec3 spacing(10.5, across, across);
    std::vector<forcefield::TypedAtom> atoms;
    std::vector<forcefield::TypedBond> bonds;
    for (std::size_t a = 0; a < na; ++a) {
        for (std::size_t b = 0; b < nb; ++b) {
            for (std::size_t c = 0; c < nb; ++c) {
                const std::size_t base = atoms.size();
                const Vec3 origin(a * spacing.x(), b * spacing.y(), c * spacing.z());
                for (forcefield::TypedAtom atom : one.atoms) {
                    atom.position += origin + Vec3(1.5, 1.0, 1.0);
                    atoms.push_back(atom);
                }
                for (const auto& bond : one.bonds) bonds.push_back({bond.i + base, bond.j + base, bond.order});
            }
        }
    }
    const Eigen::Matrix3d box = Vec3(na * spacing.x(), nb * spacing.y(), nb * spacing.z()).asDiagonal();
    return forcefield::TypedSystem(std::move(atoms), std::move(bonds), forcefield::UnitCell::new_triclinic(box));
}

// Lattice sizes for about 3,000, 30,000 and 300,000 atoms.
struct LiquidSize {
    std::size_t na, nb;
};
inline constexpr LiquidSize kLiquidSizes[] = {{3, 7}, {7, 15}, {14, 33}};

}  // namespace zolt::bench
