#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zolt/construct/chain_lengths.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

MassAverages degree_averages(const std::vector<std::uint64_t>& degrees) {
    return mass_averages(std::vector<double>(degrees.begin(), degrees.end()));
}

TEST(ChainLengths, MassAveragesByHand) {
    // Masses 1, 2, 3: Mn = 6/3 = 2, Mw = (1 + 4 + 9)/6 = 14/6, Đ = 7/6.
    const MassAverages m = mass_averages({1.0, 2.0, 3.0});
    EXPECT_DOUBLE_EQ(m.mn, 2.0);
    EXPECT_DOUBLE_EQ(m.mw, 14.0 / 6.0);
    EXPECT_DOUBLE_EQ(m.dispersity, 7.0 / 6.0);
    EXPECT_EQ(mass_averages({}).dispersity, 0.0);
}

TEST(ChainLengths, DrawnDegreesFollowTheirDistribution) {
    // Expected averages of the sampled degrees (fixed seed, 20,000 chains, generous bounds):
    //  Schulz-Zimm: Mn = mean, Mw/Mn = Đ (Gamma(k, mean/k) with k = 1/(Đ - 1); rounding to
    //    integers adds about 1/(12 mean^2) to Đ);
    //  Flory: geometric from 1 with p = 1 - 1/mean: Mn = mean, Mw/Mn = 1 + p = 2 - 1/mean;
    //  uniform: Mn = mean, Mw/Mn = 1 + (b - a)^2 / (12 mean^2) = Đ by construction.
    struct Case {
        LengthDistribution lengths;
        double mn, dispersity;
    };
    const Case cases[] = {
        {{LengthKind::SchulzZimm, 50.0, 1.5, {}}, 50.0, 1.5},
        {{LengthKind::SchulzZimm, 100.0, 1.1, {}}, 100.0, 1.1},
        {{LengthKind::Flory, 40.0, 1.0, {}}, 40.0, 2.0 - 1.0 / 40.0},
        {{LengthKind::Uniform, 60.0, 1.05, {}}, 60.0, 1.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mn);
        util::thread_rng().seed(17);
        const std::vector<std::uint64_t> degrees = sample_chain_degrees(c.lengths, 20000);
        ASSERT_EQ(degrees.size(), 20000u);
        for (const std::uint64_t n : degrees) ASSERT_GE(n, 1u);
        const MassAverages m = degree_averages(degrees);
        EXPECT_NEAR(m.mn, c.mn, 0.02 * c.mn);
        EXPECT_NEAR(m.dispersity, c.dispersity, 0.03 * c.dispersity);
    }
    // The same seed draws the same chains; a list is taken as it is.
    util::thread_rng().seed(3);
    const auto first = sample_chain_degrees({LengthKind::SchulzZimm, 20.0, 1.3, {}}, 50);
    util::thread_rng().seed(3);
    EXPECT_EQ(sample_chain_degrees({LengthKind::SchulzZimm, 20.0, 1.3, {}}, 50), first);
    EXPECT_EQ(sample_chain_degrees({LengthKind::Listed, 0.0, 1.0, {4, 9, 2}}, 3), (std::vector<std::uint64_t>{4, 9, 2}));
}

TEST(ChainLengths, Refusals) {
    struct Case {
        LengthDistribution lengths;
        const char* message;
    };
    const Case cases[] = {
        {{LengthKind::SchulzZimm, 0.5, 1.5, {}}, "mean_degree must be a finite number of at least 1 (got 0.5)"},
        {{LengthKind::Flory, NAN, 1.0, {}}, "mean_degree must be a finite number of at least 1 (got nan)"},
        {{LengthKind::Flory, 1e300, 1.0, {}}, "mean_degree must be at most 1e+15 monomers (got 1e+300): no cell holds such chains"},
        {{LengthKind::SchulzZimm, 10.0, 1.0, {}}, "dispersity must be a finite number above 1 (got 1)"},
        {{LengthKind::Uniform, 10.0, 0.9, {}}, "dispersity must be a finite number of at least 1 (got 0.9)"},
        {{LengthKind::Uniform, 10.0, INFINITY, {}}, "dispersity must be a finite number of at least 1 (got inf)"},
        {{LengthKind::Listed, 0.0, 1.0, {}}, "The list of chain degrees is empty"},
        {{LengthKind::Listed, 0.0, 1.0, {3, 0}}, "Chain degree 2 of the list is 0: every chain needs at least one monomer"},
    };
    for (const Case& c : cases) {
        try {
            sample_chain_degrees(c.lengths, 4);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ChainLengths, DegreesBelowOneAreRaisedToOne) {
    // Uniform, mean 10, dispersity 100: (b - a)^2 / 12 = 99 x 10^2 gives b - a = 344.7 around 10,
    // so draws lie in [-162.3, 182.3] and those below 0.5 (a share of 162.8 / 344.7 = 0.472) become
    // 1. The rest are uniform on [0.5, 182.3]: mean 91.4, mean square (182.3^3 - 0.5^3) /
    // (3 x 181.8) = 11,108. Realised: Mn = 0.472 + 0.528 x 91.4 = 48.7 and
    // Mw/Mn = (0.472 + 0.528 x 11,108) / 48.7^2 = 2.47, nowhere near what was asked.
    util::thread_rng().seed(5);
    const MassAverages m = degree_averages(sample_chain_degrees({LengthKind::Uniform, 10.0, 100.0, {}}, 20000));
    EXPECT_NEAR(m.mn, 48.7, 1.5);
    EXPECT_NEAR(m.dispersity, 2.47, 0.05);
    // Draws beyond 64 bits are cut, not wrapped: mean 10, dispersity 1e40 spreads them over +-1.7e21.
    for (const std::uint64_t n : sample_chain_degrees({LengthKind::Uniform, 10.0, 1e40, {}}, 200)) {
        ASSERT_TRUE(n == 1 || (n > 1000 && n <= static_cast<std::uint64_t>(kMaxDrawnDegree))) << n;
    }
}

TEST(ChainLengths, MismatchWithTheRequestIsReported) {
    // A warning names what misses: Schulz-Zimm with dispersity 1e6 is Gamma of shape 1e-6, whose
    // draws lie below 0.5 but for a share of about 1e-6 x ln(5e6 / 0.5) = 1.6e-5, so every chain is
    // one monomer long (Mn 1, dispersity 1); the uniform case above keeps Mn near 48.7 and
    // dispersity near 2.5; one chain always has dispersity 1, and two of Flory's rarely come near
    // 1.975. Sound requests with enough chains pass.
    struct Case {
        LengthDistribution lengths;
        std::uint64_t chains;
        std::vector<std::string> misses;  // the quantities named, or none
    };
    const Case cases[] = {
        {{LengthKind::SchulzZimm, 5.0, 1e6, {}}, 100, {"number-average degree 1.0 (asked 5;", "dispersity 1.000 (asked 1e+06;"}},
        {{LengthKind::Uniform, 10.0, 100.0, {}}, 100, {"number-average degree ", "(asked 10;", "(asked 100;"}},
        {{LengthKind::SchulzZimm, 50.0, 1.5, {}}, 1, {"dispersity 1.000 (asked 1.5;"}},
        {{LengthKind::Flory, 40.0, 1.0, {}}, 2, {"(asked 1.975;", "2 chains show a dispersity of at most 2"}},
        {{LengthKind::SchulzZimm, 50.0, 1.5, {}}, 100, {}},
        {{LengthKind::SchulzZimm, 20.0, 3.0, {}}, 30, {}},
        {{LengthKind::Flory, 40.0, 1.0, {}}, 50, {}},
        {{LengthKind::Uniform, 60.0, 1.05, {}}, 10, {}},
        {{LengthKind::Uniform, 10.4, 1.0, {}}, 10, {}},  // every chain 10: whole degrees
        {{LengthKind::Listed, 0.0, 1.0, {1, 1, 1}}, 3, {}},
    };
    util::thread_rng().seed(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lengths.mean_degree << " " << c.lengths.dispersity << " x " << c.chains);
        const auto warning = length_mismatch(c.lengths, sample_chain_degrees(c.lengths, c.chains));
        ASSERT_EQ(warning.has_value(), !c.misses.empty()) << warning.value_or("");
        for (const std::string& part : c.misses) EXPECT_NE(warning->find(part), std::string::npos) << *warning;
    }
    // The check draws from a generator of its own: the thread's next draw is the same with or without it.
    util::thread_rng().seed(8);
    length_mismatch({LengthKind::SchulzZimm, 50.0, 1.5, {}}, {40, 60});
    const std::uint64_t after = util::thread_rng()();
    util::thread_rng().seed(8);
    EXPECT_EQ(util::thread_rng()(), after);
}

}  // namespace
}  // namespace zolt::construct
