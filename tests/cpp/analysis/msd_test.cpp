#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "../io/temp_file.hpp"
#include "trajectory_fixtures.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::MsdMethod;
using test::cube;
using test::make_trajectory;

namespace {

// Frames of atoms given by their x coordinates (y = z = 0) in a cube.
Trajectory x_track(const std::vector<std::vector<double>>& xs, double edge) {
    std::vector<std::vector<std::array<double, 3>>> frames;
    for (const auto& row : xs) {
        frames.emplace_back();
        for (double x : row) frames.back().push_back({x, 0, 0});
    }
    return make_trajectory(frames, std::vector<Eigen::Matrix3d>(xs.size(), cube(edge)));
}

class MsdMethods : public ::testing::TestWithParam<MsdMethod> {};

}  // namespace

TEST_P(MsdMethods, LagRangeAndTimes) {
    const auto t = x_track({{0}, {1}, {2}, {3}, {4}}, 100);
    const struct { std::size_t max_lag; std::size_t lags; } cases[] = {{0, 5}, {2, 3}, {4, 5}, {10, 5}};
    for (const auto& c : cases) {
        const auto r = analysis::compute_msd(t, {0}, c.max_lag, 2.5, nullptr, GetParam());
        ASSERT_EQ(r.time.size(), c.lags) << c.max_lag;
        for (std::size_t a = 0; a < c.lags; ++a) EXPECT_EQ(r.time[a], 2.5 * static_cast<double>(a));
    }
    const auto one = analysis::compute_msd(x_track({{3}}, 10), {0}, 0, 1.0, nullptr, GetParam());
    EXPECT_EQ(one.time, std::vector<double>{0.0});
    EXPECT_EQ(one.msd, std::vector<double>{0.0});
}

TEST_P(MsdMethods, BallisticMotionGivesSquaredLag) {
    // Atom 0 moves +1 Å per frame along x in a 100 Å box: msd_x(a) = a², msd = a².
    const auto t = x_track({{0}, {1}, {2}, {3}, {4}}, 100);
    const auto r = analysis::compute_msd(t, {0}, 0, 1.0, nullptr, GetParam());
    for (std::size_t a = 0; a < 5; ++a) {
        EXPECT_NEAR(r.msd_x[a], double(a * a), 1e-9);
        EXPECT_NEAR(r.msd[a], double(a * a), 1e-9);
        EXPECT_EQ(r.msd_y[a], 0.0);
    }
    // Atoms with velocities 0.5, -1.5 and 2 Å per frame over 300 frames in a 10⁴ Å box:
    // msd(a) = mean(v²) a² = (0.25 + 2.25 + 4) / 3 a².
    std::vector<std::vector<double>> xs(300);
    for (std::size_t f = 0; f < 300; ++f) xs[f] = {0.5 * double(f), -1.5 * double(f), 2.0 * double(f)};
    const auto b = analysis::compute_msd(x_track(xs, 1e4), {0, 1, 2}, 0, 1.0, nullptr, GetParam());
    for (std::size_t a = 0; a < 300; a += 37) {
        EXPECT_NEAR(b.msd[a], 6.5 / 3 * double(a * a), 1e-9 * double(a * a) + 1e-9) << "lag " << a;
    }
}

TEST_P(MsdMethods, RepeatedAndMissingAtoms) {
    // Atom 0 moves 1 Å per frame, atom 1 rests; listing atom 0 twice weighs it twice: 2/3 a².
    const auto t = x_track({{0, 5}, {1, 5}, {2, 5}}, 100);
    const auto r = analysis::compute_msd(t, {0, 0, 1}, 0, 1.0, nullptr, GetParam());
    EXPECT_NEAR(r.msd[1], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(r.msd[2], 8.0 / 3.0, 1e-12);
    // An empty group has no MSD: refused, not zeros.
    EXPECT_THROW(analysis::compute_msd(t, {}, 0, 0.5, nullptr, GetParam()), Error);
}

INSTANTIATE_TEST_SUITE_P(Msd, MsdMethods, ::testing::Values(MsdMethod::direct, MsdMethod::fourier));

TEST(Msd, ContinuousCoordinatesFollowBoundaryCrossings) {
    // 10 Å box: x 9.5, 0.5, 1.5 crosses the boundary and continues as 9.5, 10.5, 11.5.
    EXPECT_EQ(analysis::continuous_coordinates(x_track({{9.5}, {0.5}, {1.5}}, 10), {0}),
              (std::vector<double>{9.5, 0, 0, 10.5, 0, 0, 11.5, 0, 0}));
    // Drifted to 21.0 (unwrapped steps of 4 Å); the next input 1.2 is taken at its image
    // nearest 21.0, two box lengths on: 21.2.
    const auto u = analysis::continuous_coordinates(x_track({{9}, {13}, {17}, {21}, {1.2}}, 10), {0});
    EXPECT_DOUBLE_EQ(u[4 * 3], 21.2);
    // Wrapped input crossing the boundary twice: 8, 1 (+10), 4 (+10), 7 (+10), 0.5 (+20).
    EXPECT_EQ(analysis::continuous_coordinates(x_track({{8}, {1}, {4}, {7}, {0.5}}, 10), {0}),
              (std::vector<double>{8, 0, 0, 11, 0, 0, 14, 0, 0, 17, 0, 0, 20.5, 0, 0}));
    // A step of exactly half a box stays as it is.
    EXPECT_EQ(analysis::continuous_coordinates(x_track({{1}, {6}}, 10), {0})[3], 6.0);
    // The previous frame's box decides: frame 1's box of 4 Å applies to the step into frame 2.
    auto t = x_track({{1}, {1}, {3.5}}, 100);
    t.cells[1 * 9 + 0] = 4;
    EXPECT_DOUBLE_EQ(analysis::continuous_coordinates(t, {0})[2 * 3], -0.5);
}

TEST(Msd, DirectAndFourierAgreeOnRandomWalks) {
    // Random walks in a small box, so coordinates wrap often and drift several boxes away.
    std::mt19937_64 rng(42);
    std::normal_distribution<double> step(0.0, 0.8);
    const std::size_t n_atoms = 300, n_frames = 257;
    const double edge = 12.0;
    std::vector<std::vector<std::array<double, 3>>> frames(n_frames, std::vector<std::array<double, 3>>(n_atoms));
    std::vector<std::array<double, 3>> walk(n_atoms, {0, 0, 0});
    for (auto& p : walk)
        for (double& c : p) c = std::uniform_real_distribution<double>(0, edge)(rng);
    for (std::size_t f = 0; f < n_frames; ++f) {
        for (std::size_t i = 0; i < n_atoms; ++i) {
            for (int c = 0; c < 3; ++c) {
                walk[i][c] += step(rng) + 0.05;  // with a drift
                frames[f][i][c] = walk[i][c] - edge * std::floor(walk[i][c] / edge);
            }
        }
    }
    const auto t = make_trajectory(frames, std::vector<Eigen::Matrix3d>(n_frames, cube(edge)));
    analysis::Selection group;
    for (std::uint64_t i = 0; i < n_atoms; i += 2) group.push_back(i);
    group.push_back(7);
    for (std::size_t max_lag : {0u, 1u, 40u}) {
        const auto direct = analysis::compute_msd(t, group, max_lag, 1.0, nullptr, MsdMethod::direct);
        const auto fourier = analysis::compute_msd(t, group, max_lag, 1.0, nullptr, MsdMethod::fourier);
        ASSERT_EQ(direct.msd.size(), fourier.msd.size());
        for (std::size_t a = 0; a < direct.msd.size(); ++a) {
            for (auto part : {&analysis::MsdResult::msd_x, &analysis::MsdResult::msd_y, &analysis::MsdResult::msd_z,
                              &analysis::MsdResult::msd}) {
                const double d = (direct.*part)[a], f = (fourier.*part)[a];
                EXPECT_NEAR(d, f, std::max(1e-9 * std::abs(d), 1e-9)) << "lag " << a;
            }
        }
        // Diffusion with drift: msd grows, roughly 3 (0.64 a + 0.0025 a²) for small lags.
        if (direct.msd.size() > 10) EXPECT_NEAR(direct.msd[10], 3 * (0.64 * 10 + 0.0025 * 100), 1.0);
    }
}

TEST(Msd, AutomaticChoiceFollowsTheCost) {
    EXPECT_EQ(analysis::choose_msd_method(1000, 5, 4), MsdMethod::direct);
    EXPECT_EQ(analysis::choose_msd_method(1000, 5000, 4999), MsdMethod::fourier);
    EXPECT_EQ(analysis::choose_msd_method(1000, 5000, 2), MsdMethod::direct);  // few lags
}

TEST(Msd, BadInputIsRefused) {
    const auto t = x_track({{0, 1}, {1, 2}}, 10);
    try {
        analysis::compute_msd(t, {0, 2}, 0, 1.0);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Index 2 is out of bounds for system with 2 atoms");
    }
    EXPECT_THROW(analysis::compute_msd(Trajectory::zeros(0, 2), {0}, 0, 1.0), Error);
}

TEST(Msd, ImageFlagsUnwrapExactlyWhereTheJumpRuleCannot) {
    // One atom moving +7 Å per frame in a 10 Å cube: true x 0, 7, 14, 21, written wrapped as
    // 0, 7, 4, 1 with image flags 0, 0, 1, 2. Through the flags msd = 49 a²; the jump rule takes
    // every 7 Å step for a -3 Å one and gives 9 a².
    auto t = x_track({{0}, {7}, {4}, {1}}, 10);
    t.continuity = Continuity::image_flags;
    t.images = {0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0};
    const auto exact = analysis::compute_msd(t, {0}, 0, 1.0);
    t.continuity = Continuity::wrapped;
    const auto jumps = analysis::compute_msd(t, {0}, 0, 1.0);
    for (std::size_t a = 0; a < 4; ++a) {
        EXPECT_DOUBLE_EQ(exact.msd[a], 49.0 * a * a);
        EXPECT_DOUBLE_EQ(jumps.msd[a], 9.0 * a * a);
    }
    // Unwrapped coordinates are taken as they are, however far they step.
    const auto far = x_track({{0}, {7}, {14}, {21}}, 10);
    auto marked = far;
    marked.continuity = Continuity::unwrapped;
    EXPECT_DOUBLE_EQ(analysis::compute_msd(marked, {0}, 0, 1.0).msd[3], 441.0);
}

TEST(Msd, ImageFlagsAndTheJumpRuleAgreeOnAPhysicalTrajectory) {
    // LAMMPS chains (wrapped coordinates with image flags, atoms unsorted in the file): beads
    // move far less than half the 12 σ box between frames, so both unwrappings coincide.
    auto t = io::read_lammps_dump(test::example_file("chains_unsorted.dump"));
    ASSERT_EQ(t.continuity, Continuity::image_flags);
    analysis::Selection all(t.n_atoms);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const auto exact = analysis::compute_msd(t, all, 0, 1.0);
    t.continuity = Continuity::wrapped;
    const auto jumps = analysis::compute_msd(t, all, 0, 1.0);
    ASSERT_EQ(exact.msd.size(), 11u);
    EXPECT_GT(exact.msd.back(), 0.5);
    for (std::size_t a = 0; a < exact.msd.size(); ++a) EXPECT_NEAR(exact.msd[a], jumps.msd[a], 1e-9 * (1 + exact.msd[a]));
}
