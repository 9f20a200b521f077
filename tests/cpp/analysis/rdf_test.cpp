#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <Eigen/LU>

#include "trajectory_fixtures.hpp"
#include "zolt/analysis/pair_search.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::Selection;
using test::cube;
using test::make_trajectory;

namespace {

constexpr double kFourThirdsPi = 4.1887902047863905;

// The pair count written out plainly: every (i, j), minimum image per axis in an orthorhombic
// cell and by rounding fractional differences in any other; with `same_molecule`, pairs of one
// molecule (AtomInfo::molecule other than 0) are left out.
std::vector<std::uint64_t> naive_histogram(const Trajectory& t, const Selection& a, const Selection& b,
                                           double r_max, std::size_t n_bins, bool same_molecule = false) {
    std::vector<std::uint64_t> hist(n_bins, 0);
    const double dr = r_max / static_cast<double>(n_bins);
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        const Eigen::Matrix3d h = t.cell(f).transpose(), inv = h.inverse();  // rows a, b, c
        bool orthorhombic = true;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (r != c && std::abs(h(r, c)) >= 1e-6) orthorhombic = false;
        const double* p = t.frame_positions(f);
        for (std::uint64_t i : a) {
            for (std::uint64_t j : b) {
                if (i == j || (same_molecule && t.atoms[i].molecule != 0 && t.atoms[i].molecule == t.atoms[j].molecule)) continue;
                Eigen::RowVector3d d(p[3 * j] - p[3 * i], p[3 * j + 1] - p[3 * i + 1], p[3 * j + 2] - p[3 * i + 2]);
                double dist;
                if (orthorhombic) {
                    for (int c = 0; c < 3; ++c) d[c] -= h(c, c) * std::round(d[c] / h(c, c));
                    dist = d.norm();
                } else {
                    Eigen::RowVector3d s = d * inv;
                    for (int c = 0; c < 3; ++c) s[c] -= std::round(s[c]);
                    dist = (s * h).norm();
                }
                if (dist < r_max) {
                    const auto bin = static_cast<std::size_t>(dist / dr);
                    if (bin < n_bins) ++hist[bin];
                }
            }
        }
    }
    return hist;
}

Trajectory pair_at(double x0, double x1, const Eigen::Matrix3d& cell) {
    return make_trajectory({{{x0, 5, 5}, {x1, 5, 5}}}, {cell.transpose()});
}

}  // namespace

TEST(Rdf, TwoAtomsInACube) {
    // 1 Å apart in a 10 Å cube, A = [0], B = [1], r_max 5, 5 bins: one count in bin 1;
    // V = 1000, rho = 1/1000, N_1 = 4π/3 (2³ - 1³) 0.001 = 0.0293215..., g = 1 / N_1 = 34.1047...
    const auto result = analysis::compute_rdf(pair_at(2.0, 3.0, cube(10)), {0}, {1}, 5.0, 5);
    EXPECT_EQ(result.r, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5}));
    const double expected = 1.0 / (kFourThirdsPi * 7.0 * 0.001);
    EXPECT_NEAR(expected, 34.1047, 1e-4);
    EXPECT_EQ(result.g_r, (std::vector<double>{0, expected, 0, 0, 0}));
    // One B atom within 2 Å of the one A atom and beyond.
    EXPECT_EQ(result.n_r, (std::vector<double>{0, 1, 1, 1, 1}));

    // A = B = [0, 1]: both orders count, rho = 2/1000 and |A| = 2, so g = 2 / (4 N_1) = N_1 / 2.
    const auto both = analysis::compute_rdf(pair_at(2.0, 3.0, cube(10)), {0, 1}, {0, 1}, 5.0, 5);
    EXPECT_DOUBLE_EQ(both.g_r[1], expected / 2);
}

TEST(Rdf, PairCountsOfHandPlacedAtoms) {
    // (x0, x1, cell, r_max, n_bins, bin expected to hold the pair or -1 for none)
    Eigen::Matrix3d tilted = cube(10);
    tilted(1, 0) = 1e-3;  // one small off-diagonal entry: the frame is no longer orthorhombic
    const struct {
        double x0, x1;
        Eigen::Matrix3d cell;
        double r_max;
        std::size_t n_bins;
        int bin;
        const char* what;
    } cases[] = {
        {0.5, 9.5, cube(10), 5, 5, 1, "minimum image across the boundary: 1 Å"},
        {0.0, 5.0, cube(10), 5, 5, -1, "a distance equal to r_max is not counted"},
        {0.0, 4.5, cube(10), 6, 6, 4, "r_max above half the box: one cell per axis"},
        {0.0, 7.0, cube(10), 6, 6, 3, "... and the image at 3 Å is the one counted"},
        {-20.5, 19.5, cube(10), 5, 5, 0, "unwrapped input: 40 Å apart is the same site"},
        {0.5, 9.3, tilted, 5, 5, 1, "tilted frame: fractional rounding, 1.2 Å"},
        {0.0, 3.5, cube(10), 12, 4, 1, "r_max above the box length"},
        {1.0, 1.0, cube(10), 5, 5, 0, "two distinct atoms on one site are a pair"},
    };
    for (const auto& c : cases) {
        const auto t = pair_at(c.x0, c.x1, c.cell);
        const auto hist = analysis::rdf_histogram(t, {0}, {1}, c.r_max, c.n_bins);
        std::vector<std::uint64_t> expected(c.n_bins, 0);
        if (c.bin >= 0) expected[static_cast<std::size_t>(c.bin)] = 1;
        EXPECT_EQ(hist, expected) << c.what;
        EXPECT_EQ(hist, naive_histogram(t, {0}, {1}, c.r_max, c.n_bins)) << c.what;
    }
}

TEST(Rdf, CellSearchMatchesAllPairsOnRandomFrames) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Box {
        Eigen::Matrix3d cell;
        double r_max;
        int reach;  // the search the frame gets: 0 rounding, 1 or 2 cells each side
        std::size_t n_atoms = 180;
    };
    Eigen::Matrix3d slanted;
    slanted << 14, 0, 0, 4, 13, 0, -3, 2.5, 12;
    Eigen::Matrix3d flat;  // strongly tilted, with r_max near the plane spacing
    flat << 20, 0, 0, 9, 8, 0, 5, -3, 9;
    const Box boxes[] = {
        {cube(20), 4.0, 1},                                                  // many cells per axis
        {Eigen::Vector3d(30, 9, 12).asDiagonal().toDenseMatrix(), 3.0, 1},   // three cells along y
        {Eigen::Vector3d(10, 12, 25).asDiagonal().toDenseMatrix(), 5.5, 0},  // one or two cells on some axes
        {cube(10), 10.0, 0},                                                 // r_max equal to the box
        {cube(12), 3.9, 2, 900},                                             // dense: half-width cells
        {slanted, 3.5, 1},
        {slanted, 6.5, 0},
        {slanted, 3.9, 2, 900},
        {flat, 4.0, 0},
    };
    for (const auto& box : boxes) {
        const std::size_t n_atoms = box.n_atoms, n_frames = 3;
        std::vector<std::vector<std::array<double, 3>>> frames(n_frames);
        for (auto& frame : frames) {
            for (std::size_t i = 0; i < n_atoms; ++i) {
                // Fractional coordinates in [-1, 2): atoms inside and outside the cell.
                const Eigen::RowVector3d s(3 * unit(rng) - 1, 3 * unit(rng) - 1, 3 * unit(rng) - 1);
                const Eigen::RowVector3d x = s * box.cell;
                frame.push_back({x[0], x[1], x[2]});
            }
        }
        auto t = make_trajectory(frames, std::vector<Eigen::Matrix3d>(n_frames, box.cell.transpose()));
        t.atoms.resize(n_atoms);
        for (std::size_t i = 0; i < n_atoms; ++i) t.atoms[i].molecule = i / 4;  // atoms 0-3 in no molecule
        Selection a, b;
        for (std::uint64_t i = 0; i < n_atoms; ++i) {
            if (i % 3 != 0) a.push_back(i);
            if (i % 2 == 0) b.push_back(i);  // overlaps A
        }
        b.push_back(4);  // listed twice: paired twice
        const analysis::FramePairSearch search(t.frame_positions(0), box.cell.transpose(), a, b, box.r_max);
        EXPECT_EQ(search.reach(), box.reach) << box.cell << "\nr_max " << box.r_max;
        // The work reported covers at least every pair binned.
        std::vector<std::uint64_t> within(1, 0);
        const std::uint64_t measured = search.count(0, search.size_a(), box.r_max, within);
        EXPECT_GT(within[0], 0u);
        EXPECT_GE(measured, within[0]);
        for (std::size_t n_bins : {1u, 37u}) {
            const auto fast = analysis::rdf_histogram(t, a, b, box.r_max, n_bins);
            const auto slow = naive_histogram(t, a, b, box.r_max, n_bins);
            EXPECT_EQ(fast, slow) << box.cell << "\nr_max " << box.r_max;
            std::uint64_t total = 0;
            for (auto v : fast) total += v;
            EXPECT_GT(total, 0u);
            // One group with itself (each pair measured once, counted in both orders), also with
            // an atom listed twice and with pairs of one molecule left out.
            for (const Selection* group : {&a, &b}) {
                EXPECT_EQ(analysis::rdf_histogram(t, *group, *group, box.r_max, n_bins), naive_histogram(t, *group, *group, box.r_max, n_bins))
                    << box.cell << "\nr_max " << box.r_max;
                EXPECT_EQ(analysis::rdf_histogram(t, *group, *group, box.r_max, n_bins, analysis::RdfExclusion::same_molecule),
                          naive_histogram(t, *group, *group, box.r_max, n_bins, true))
                    << box.cell << "\nr_max " << box.r_max;
            }
        }
    }
}

TEST(Rdf, IdealGasIsFlat) {
    // Uniform random points have g(r) = 1 up to noise: here about 20,000 counts per bin.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(0.0, 20.0);
    std::vector<std::vector<std::array<double, 3>>> frames(8);
    for (auto& frame : frames)
        for (int i = 0; i < 1500; ++i) frame.push_back({coord(rng), coord(rng), coord(rng)});
    const auto t = make_trajectory(frames, std::vector<Eigen::Matrix3d>(8, cube(20)));
    Selection all(1500);
    for (std::uint64_t i = 0; i < 1500; ++i) all[i] = i;
    const auto result = analysis::compute_rdf(t, all, all, 8.0, 8);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_NEAR(result.g_r[i], 1.0, 0.03) << "bin " << i;
    // The coordination number of an ideal gas: (N - 1) / V 4π/3 r³ other atoms within r.
    for (std::size_t i = 3; i < 8; ++i) {
        const double r = static_cast<double>(i + 1);
        EXPECT_NEAR(result.n_r[i] / (1499.0 / 8000.0 * kFourThirdsPi * r * r * r), 1.0, 0.02) << "bin " << i;
    }
}

TEST(Rdf, EmptyInputsAndBadArguments) {
    const auto t = pair_at(2.0, 3.0, cube(10));
    EXPECT_EQ(analysis::compute_rdf(t, {}, {1}, 5, 5).g_r, std::vector<double>(5, 0.0));
    EXPECT_EQ(analysis::compute_rdf(t, {0}, {}, 5, 5).g_r, std::vector<double>(5, 0.0));
    // Without frames or bins there is no g(r) to give.
    EXPECT_THROW(analysis::compute_rdf(Trajectory::zeros(0, 2), {0}, {1}, 5, 5), Error);
    EXPECT_THROW(analysis::compute_rdf(t, {0}, {1}, 5, 0), Error);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double r_max : {0.0, -1.0, nan, inf}) {
        EXPECT_THROW(analysis::compute_rdf(t, {0}, {1}, r_max, 5), Error) << r_max;
    }
    try {
        analysis::compute_rdf(t, {0}, {1, 2}, 5, 5);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Index 2 is out of bounds for system with 2 atoms");
    }
}

TEST(Rdf, DegenerateFramesAndBinsAreRefused) {
    // A flat cell or a non-finite coordinate has no distances: the RDF says so instead of
    // counting the other frames alone.
    Eigen::Matrix3d flat = cube(10);
    flat(2, 2) = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { Trajectory t; std::size_t bins; const char* message; } cases[] = {
        {make_trajectory({{{2, 5, 5}, {3, 5, 5}}, {{2, 5, 5}, {3, 5, 5}}}, {cube(10), flat}), 5,
         "The cell of the frame index 1 is not usable: its volume is zero (a flat cell)"},
        {make_trajectory({{{2, 5, 5}, {3, 5, 5}}, {{nan, 5, 5}, {3, 5, 5}}}, {cube(10), cube(10)}), 5,
         "Atom 0 of the frame index 1 has a position that is not finite (nan, 5, 5)"},
        {make_trajectory({{{2, 5, 5}, {3, 5, 5}}}, {cube(10)}), 0, "The RDF needs at least one bin (got n_bins 0)"},
    };
    for (const auto& c : cases) {
        try {
            analysis::rdf_histogram(c.t, {0}, {1}, 5, c.bins);
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Rdf, SameMoleculePairsCanBeLeftOut) {
    // Atoms at x = 0, 1, 2, 3.5 in a 10 Å cube, molecules 1, 1, 2, 2; A = B = all, r_max 5,
    // 5 bins. Distances: (0,1) 1 and (2,3) 1.5 within molecules; (1,2) 1, (0,2) 2, (1,3) 2.5,
    // (0,3) 3.5 between them; each pair counts in both orders.
    auto t = make_trajectory({{{0, 5, 5}, {1, 5, 5}, {2, 5, 5}, {3.5, 5, 5}}}, {cube(10)});
    t.atoms.resize(4);
    for (std::size_t i = 0; i < 4; ++i) t.atoms[i].molecule = i < 2 ? 1 : 2;
    const Selection all{0, 1, 2, 3};
    EXPECT_EQ(analysis::rdf_histogram(t, all, all, 5, 5), (std::vector<std::uint64_t>{0, 6, 4, 2, 0}));
    const auto excluded = analysis::RdfExclusion::same_molecule;
    EXPECT_EQ(analysis::rdf_histogram(t, all, all, 5, 5, excluded), (std::vector<std::uint64_t>{0, 2, 4, 2, 0}));
    // 16 ordered pairs less the 8 within molecules (self pairs included) leave 8.
    EXPECT_EQ(analysis::rdf_pair_count(t, all, all, excluded), 8.0);
    EXPECT_EQ(analysis::rdf_pair_count(t, all, all, analysis::RdfExclusion::none), 16.0);
    const auto g = analysis::compute_rdf(t, all, all, 5, 5, excluded);
    EXPECT_NEAR(g.g_r[1], 2.0 / (kFourThirdsPi * 7.0 * 8.0 / 1000.0), 1e-12);
    // Atoms of molecule 0 belong to none: only their pair with themselves is left out.
    t.atoms[0].molecule = t.atoms[1].molecule = 0;
    EXPECT_EQ(analysis::rdf_histogram(t, all, all, 5, 5, excluded), (std::vector<std::uint64_t>{0, 4, 4, 2, 0}));
    // Sheared cell (the rounding search) leaves out the same pairs.
    Eigen::Matrix3d sheared = cube(10);
    sheared(0, 1) = 0.5;
    auto s = make_trajectory({{{0, 5, 5}, {1, 5, 5}, {2, 5, 5}, {3.5, 5, 5}}}, {sheared});
    s.atoms = t.atoms;
    EXPECT_EQ(analysis::rdf_histogram(s, all, all, 5, 5, excluded), (std::vector<std::uint64_t>{0, 4, 4, 2, 0}));
    EXPECT_THROW(analysis::rdf_histogram(make_trajectory({{{0, 5, 5}}}, {cube(10)}), {0}, {0}, 5, 5, excluded), Error);
}
