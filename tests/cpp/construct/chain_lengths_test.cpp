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

}  // namespace
}  // namespace zolt::construct
