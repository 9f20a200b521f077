#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <fmt/format.h>

#include "trajectory_fixtures.hpp"
#include "zolt/analysis/density_profile.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::DensityProfileSettings;
using analysis::Selection;

namespace {

// `n` atoms uniform in z over [z0, z0 + width) of a cell 10 x 10 x 20 (wrapped into it), over
// `frames` frames; elements `element`.
Trajectory slab(std::size_t frames, std::size_t n, double z0, double width, const char* element, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<std::array<double, 3>>> positions(frames);
    for (auto& frame : positions)
        for (std::size_t i = 0; i < n; ++i) {
            const double z = std::fmod(z0 + width * u(rng) + 20.0, 20.0);
            frame.push_back({10 * u(rng) - 3.0, 10 * u(rng), z});  // x partly outside: wrapped by the profile
        }
    Eigen::Matrix3d cell = Eigen::Vector3d(10, 10, 20).asDiagonal();
    Trajectory t = test::make_trajectory(positions, std::vector<Eigen::Matrix3d>(frames, cell));
    for (std::size_t i = 0; i < n; ++i) t.atoms.push_back(AtomInfo{element, "UNK", i, 1});
    return t;
}

Selection everything(const Trajectory& t) {
    Selection all(t.n_atoms);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

}  // namespace

TEST(DensityProfile, UniformSlabIsFlatInsideAndEmptyOutside) {
    // 4000 atoms in the lower half (z in [0, 10)) of a 2000 Å³ cell: N / (V / 2) = 4 per Å³ in
    // the slab (about 4000 counts per bin over the frames: 1.6% noise), none outside.
    const Trajectory t = slab(5, 4000, 0.0, 10.0, "O", 1);
    const auto p = analysis::compute_density_profile(t, everything(t), DensityProfileSettings{2, 10, false, false});
    ASSERT_EQ(p.position.size(), 10u);
    EXPECT_DOUBLE_EQ(p.position[0], 1.0);  // bins 2 Å wide along a 20 Å cell
    for (std::size_t b = 0; b < 5; ++b) EXPECT_NEAR(p.density[b], 4000.0 / 1000.0, 0.25) << b;
    for (std::size_t b = 5; b < 10; ++b) EXPECT_EQ(p.density[b], 0.0) << b;

    // Mass density of oxygen: the number density × 15.999 amu × 1.66054 g/cm³ per amu/Å³.
    const auto m = analysis::compute_density_profile(t, everything(t), DensityProfileSettings{2, 10, true, false});
    EXPECT_NEAR(m.density[2] / p.density[2], 15.999 * 1.66054, 0.01);

    // Along x the slab fills the cell: flat at N / V.
    const auto x = analysis::compute_density_profile(t, everything(t), DensityProfileSettings{0, 5, false, false});
    for (double d : x.density) EXPECT_NEAR(d, 4000.0 / 2000.0, 0.12);
}

TEST(DensityProfile, SymmetricProfileCentresOnTheSlabAcrossTheFace) {
    // A slab 6 Å thick centred on z = 19 (it crosses the face at z = 20): folded about its
    // centre, |z - z0| < 3 holds N / (V × 6/20) and beyond that nothing (but for the few atoms
    // the centre's estimate, about 0.03 Å off, moves past 3 Å).
    const Trajectory t = slab(4, 3000, 16.0, 6.0, "C", 2);
    const auto p = analysis::compute_density_profile(t, everything(t), DensityProfileSettings{2, 10, false, true});
    EXPECT_DOUBLE_EQ(p.position[0], 0.5);  // 10 bins over half the cell, 10 Å
    for (std::size_t b = 0; b < 3; ++b) EXPECT_NEAR(p.density[b], 3000.0 / (2000.0 * 0.3), 0.3) << b;
    EXPECT_LT(p.density[3], 0.5);
    for (std::size_t b = 4; b < 10; ++b) EXPECT_EQ(p.density[b], 0.0) << b;
}

TEST(DensityProfile, FrameBlocksMergeAndMistakesAreRefused) {
    const Trajectory t = slab(4, 200, 0.0, 20.0, "C", 3);
    const DensityProfileSettings settings{1, 8, false, false};
    const auto whole = analysis::density_partial(t, everything(t), settings);
    auto a = analysis::density_partial(t, everything(t), settings);
    analysis::merge_density(a, whole);
    const auto once = analysis::finish_density(whole), twice = analysis::finish_density(a);
    for (std::size_t b = 0; b < 8; ++b) EXPECT_NEAR(once.density[b], twice.density[b], 1e-12);
    EXPECT_THROW(analysis::merge_density(a, analysis::density_partial(t, everything(t), {2, 8, false, false})), Error);

    Trajectory unknown = t;
    for (auto& atom : unknown.atoms) atom.element = "1";
    EXPECT_THROW(analysis::compute_density_profile(unknown, everything(unknown), {2, 8, true, false}), Error);
    unknown.atoms[0].mass = 2.0;  // a topology's mass counts, but every atom needs one
    EXPECT_THROW(analysis::compute_density_profile(unknown, everything(unknown), {2, 8, true, false}), Error);
    // A topology mass that is no mass is named, never replaced by the element's.
    for (const double mass : {-1.0, std::nan(""), HUGE_VAL}) {
        Trajectory spoiled = t;
        spoiled.atoms[5].mass = mass;
        spoiled.atoms[5].type_id = 3;
        try {
            analysis::compute_density_profile(spoiled, everything(spoiled), {2, 8, true, false});
            ADD_FAILURE() << "no error for mass " << mass;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), fmt::format("Atom index 5 (type 3) has mass {} in the topology; a mass density "
                                                         "needs a positive finite mass for every selected atom",
                                                         mass));
        }
    }
    EXPECT_THROW(analysis::compute_density_profile(t, everything(t), {3, 8, false, false}), Error);
    EXPECT_THROW(analysis::compute_density_profile(t, everything(t), {2, 0, false, false}), Error);
}
