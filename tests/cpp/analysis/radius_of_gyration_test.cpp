#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "trajectory_fixtures.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using test::cube;
using test::make_trajectory;

namespace {

// A ring of n atoms of radius r around `centre` in the xy plane, wrapped into a cube of `edge`.
// Returns the wrapped positions and the image flags that undo the wrapping.
void ring(std::size_t n, double r, const Eigen::Vector3d& centre, double edge, std::vector<std::array<double, 3>>& wrapped,
          std::vector<std::int32_t>& images) {
    for (std::size_t k = 0; k < n; ++k) {
        const double phi = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        const Eigen::Vector3d x = centre + r * Eigen::Vector3d(std::cos(phi), std::sin(phi), 0);
        std::array<double, 3> w{};
        for (int c = 0; c < 3; ++c) {
            const double image = std::floor(x[c] / edge);
            w[c] = x[c] - image * edge;
            images.push_back(static_cast<std::int32_t>(image));
        }
        wrapped.push_back(w);
    }
}

}  // namespace

TEST(RadiusOfGyration, RigidRingsAcrossTheBoundary) {
    // Rings of radius 3 (molecule 1) and 2 (molecule 2), centred on the corner of a 10 Å cube so
    // that both are cut by the cell faces: Rg equals the radius, by images or the jump rule.
    std::vector<std::array<double, 3>> frame;
    std::vector<std::int32_t> images;
    ring(8, 3.0, {0.2, 9.9, 5}, 10, frame, images);
    ring(6, 2.0, {9.5, 0.1, 0.3}, 10, frame, images);
    auto t = make_trajectory({frame, frame}, {cube(10), cube(10)});
    t.atoms.resize(14);
    for (std::size_t i = 0; i < 14; ++i) t.atoms[i].molecule = i < 8 ? 1 : 2;
    t.frame_index = {3, 7};
    analysis::Selection all;
    for (std::uint64_t i = 13; i + 1 > 0; --i) all.push_back(i);  // order and repeats do not matter
    all.push_back(0);
    for (const Continuity continuity : {Continuity::wrapped, Continuity::image_flags}) {
        t.continuity = continuity;
        t.images = images;
        t.images.insert(t.images.end(), images.begin(), images.end());
        const auto r = analysis::compute_rg(t, all, 0.5);
        EXPECT_EQ(r.molecules, (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(r.time, (std::vector<double>{1.5, 3.5}));
        EXPECT_FALSE(r.mass_weighted);
        for (std::size_t f = 0; f < 2; ++f) {
            EXPECT_NEAR(r.per_molecule[2 * f], 3.0, 1e-12);
            EXPECT_NEAR(r.per_molecule[2 * f + 1], 2.0, 1e-12);
            EXPECT_NEAR(r.rg[f], 2.5, 1e-12);
            EXPECT_NEAR(r.rg2[f], 6.5, 1e-12);  // (9 + 4) / 2
        }
    }
}

TEST(RadiusOfGyration, MassWeightingWhenElementsAreKnown) {
    // C and O 1.2 Å apart: the centre of mass divides the distance as 16 : 12, so
    // Rg² = (m_C d_C² + m_O d_O²) / (m_C + m_O) = d² m_C m_O / (m_C + m_O)².
    auto t = make_trajectory({{{1, 1, 1}, {2.2, 1, 1}}}, {cube(10)});
    t.atoms = {AtomInfo{"C", "UNK", 0, 1, 4}, AtomInfo{"O", "UNK", 1, 2, 4}};
    const double mc = 12.011, mo = 15.999;
    auto r = analysis::compute_rg(t, {0, 1}, 1.0);
    EXPECT_TRUE(r.mass_weighted);
    EXPECT_NEAR(r.rg2[0], 1.44 * mc * mo / ((mc + mo) * (mc + mo)), 1e-3);
    // A label that is not an element makes every weight equal: Rg = d / 2.
    t.atoms[1].element = "2";
    r = analysis::compute_rg(t, {0, 1}, 1.0);
    EXPECT_FALSE(r.mass_weighted);
    EXPECT_NEAR(r.rg[0], 0.6, 1e-12);
}

TEST(RadiusOfGyration, NeedsMolecules) {
    auto t = make_trajectory({{{1, 1, 1}, {2, 1, 1}}}, {cube(10)});
    t.atoms.resize(2);
    EXPECT_THROW(analysis::compute_rg(t, {0, 1}, 1.0), Error);
    t.atoms[0].molecule = 1;
    try {
        analysis::compute_rg(t, {0, 1}, 1.0);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Atom index 1 of the selection belongs to no molecule");
    }
}

TEST(RadiusOfGyration, TheJumpRuleWalksEveryAtomOfTheMolecule) {
    // A straight chain of six atoms 1.5 Å apart (x 8 .. 15.5) in a 10 Å cube, wrapped; only its
    // ends selected. Walking all six atoms puts the ends 7.5 Å apart: Rg = 3.75. Between the two
    // ends alone the nearest image is 2.5 Å away.
    std::vector<std::array<double, 3>> frame;
    for (int k = 0; k < 6; ++k) frame.push_back({std::fmod(8.0 + 1.5 * k, 10.0), 5, 5});
    auto t = make_trajectory({frame}, {cube(10)});
    t.atoms.resize(6);
    for (auto& a : t.atoms) a.molecule = 7;
    const auto r = analysis::compute_rg(t, {5, 0}, 1.0);
    EXPECT_EQ(r.molecules, (std::vector<std::uint64_t>{7}));
    EXPECT_NEAR(r.rg[0], 3.75, 1e-12);
}
