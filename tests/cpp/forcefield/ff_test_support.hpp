#pragma once
// Shared helpers of the force-field tests: finite-difference gradients and small molecules.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/typed_system.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield::test {

using Vec3 = Eigen::Vector3d;
using Positions = std::vector<Vec3>;

// Central-difference gradient of `energy` with respect to every coordinate.
inline Positions numeric_gradient(const std::function<double(const Positions&)>& energy, Positions x,
                                  double h = 1e-5) {
    Positions grad(x.size(), Vec3::Zero());
    for (std::size_t a = 0; a < x.size(); ++a) {
        for (int c = 0; c < 3; ++c) {
            const double keep = x[a][c];
            x[a][c] = keep + h;
            const double up = energy(x);
            x[a][c] = keep - h;
            const double down = energy(x);
            x[a][c] = keep;
            grad[a][c] = (up - down) / (2.0 * h);
        }
    }
    return grad;
}

struct TestMolecule {
    std::vector<std::string> elements;
    Positions positions;
    std::vector<TypedBond> bonds;
    std::vector<double> charges;
};

inline TypedSystem make_system(const TestMolecule& m, const UnitCell& cell = UnitCell::none()) {
    std::vector<TypedAtom> atoms;
    for (std::size_t a = 0; a < m.elements.size(); ++a) {
        atoms.emplace_back(atomic_number_of(m.elements[a]), m.positions[a]);
        if (!m.charges.empty()) atoms.back().charge = m.charges[a];
    }
    return TypedSystem(std::move(atoms), m.bonds, cell);
}

// Ethanol near its tetrahedral geometry, with charges that sum to zero.
inline TestMolecule ethanol() {
    return TestMolecule{
        {"C", "C", "O", "H", "H", "H", "H", "H", "H"},
        {{0.000, 0.000, 0.000}, {1.520, 0.000, 0.000}, {1.997, 1.348, 0.000}, {-0.363, 1.028, 0.000},
         {-0.363, -0.514, -0.890}, {-0.363, -0.514, 0.890}, {1.883, -0.514, -0.890}, {1.883, -0.514, 0.890},
         {2.957, 1.348, 0.000}},
        {{0, 1, 1.0f}, {1, 2, 1.0f}, {0, 3, 1.0f}, {0, 4, 1.0f}, {0, 5, 1.0f}, {1, 6, 1.0f}, {1, 7, 1.0f},
         {2, 8, 1.0f}},
        {-0.18, 0.04, -0.40, 0.06, 0.06, 0.06, 0.03, 0.03, 0.30}};
}

// A strongly sheared cell about 14 Å across, scaled by `scale`.
inline Eigen::Matrix3d sheared_cell(double scale = 1.0) {
    Eigen::Matrix3d m;
    m.col(0) = Vec3(15, 0, 0);
    m.col(1) = Vec3(6, 14, 0);
    m.col(2) = Vec3(-4, 3, 14.5);
    return m * scale;
}

// Moves every atom by up to `amount` Å in each coordinate (fixed seed: tests are repeatable).
inline void jitter(Positions& positions, double amount, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-amount, amount);
    for (auto& p : positions) p += Vec3(u(rng), u(rng), u(rng));
}

}  // namespace zolt::forcefield::test

#include <Eigen/Geometry>

namespace zolt::forcefield::test {

// `count` jittered ethanol copies, randomly turned and placed so that atoms of different copies
// stay at least 1.6 Å apart (minimum image of `cell`); positions are not wrapped.
inline TestMolecule ethanol_copies(std::size_t count, const UnitCell& cell, const Eigen::Matrix3d& placement_box,
                                   unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const TestMolecule one = ethanol();
    TestMolecule all;
    while (all.elements.size() < count * one.elements.size()) {
        const Eigen::Quaterniond turn = Eigen::Quaterniond(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5).normalized();
        const Vec3 at = placement_box * Vec3(u(rng), u(rng), u(rng));
        Positions placed;
        for (const auto& p : one.positions) placed.push_back(turn * p + at);
        bool clash = false;
        for (const auto& p : placed)
            for (const auto& q : all.positions) clash = clash || cell.distance_vector(p, q).norm() < 1.6;
        if (clash) continue;
        const std::size_t base = all.elements.size();
        jitter(placed, 0.05, seed + static_cast<unsigned>(base));
        all.elements.insert(all.elements.end(), one.elements.begin(), one.elements.end());
        all.positions.insert(all.positions.end(), placed.begin(), placed.end());
        all.charges.insert(all.charges.end(), one.charges.begin(), one.charges.end());
        for (const TypedBond& b : one.bonds) all.bonds.push_back({b.i + base, b.j + base, b.order});
    }
    return all;
}

}  // namespace zolt::forcefield::test
