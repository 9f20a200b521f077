/*
 * Draws chain degrees from a checked distribution, averages chain masses, and tests by simulation
 * whether a drawn set of degrees misses what was asked. The sampler and the test share one draw
 * function, so rounding and cutting affect both alike. That function does no checking of its own
 * and relies on check_length_distribution having passed. The sampler advances the calling thread's
 * generator, while the test seeds a local one.
 */
#include "zolt/construct/chain_lengths.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

// Sets of chains drawn to find the middle 99% of the averages n chains give, and the draws all
// sets together may take (fewer sets for many chains, whose averages vary little).
constexpr std::size_t kMostSets = 400, kFewestSets = 40;
// Up to 10,000 chains the full 400 sets fit this budget; from 100,000 chains on the count stays at
// 40, so the total then grows past the budget.
constexpr double kSetDraws = 4e6;
constexpr std::uint64_t kSetSeed = 0x5eed5eed;

// The negated comparison sends NaN to 1 along with small values: 0.4 rounds to 0 and becomes 1.
// The upper cut comes before the cast because converting a double beyond the integer's range is
// undefined.
std::uint64_t rounded_degree(double x) {
    const double r = std::round(x);
    if (!(r >= 1.0)) return 1;
    return static_cast<std::uint64_t>(std::min(r, kMaxDrawnDegree));
}

// One degree drawn from a distribution that is not listed.
std::uint64_t draw_degree(const LengthDistribution& lengths, std::mt19937_64& rng) {
    const double mean = lengths.mean_degree;
    switch (lengths.kind) {
        case LengthKind::SchulzZimm: {
            // Dispersity 1.5 gives shape 2, and with mean 100 a scale of 50, whose product is the
            // mean again. A dispersity of exactly 1 would divide by zero here, hence its rejection
            // in the check.
            const double shape = 1.0 / (lengths.dispersity - 1.0);
            return rounded_degree(std::gamma_distribution<double>(shape, mean / shape)(rng));
        }
        case LengthKind::Flory: {
            // Geometric on 1, 2, ...: one failure count of success probability 1/mean, plus one.
            const double p_stop = 1.0 / mean;
            // std::geometric_distribution needs a probability below 1, so a mean of 1 is answered
            // directly: each chain is then a single monomer.
            return p_stop >= 1.0 ? 1 : std::geometric_distribution<std::uint64_t>(p_stop)(rng) + 1;
        }
        case LengthKind::Uniform: {
            // Half the width of the range, from the variance width^2 / 12. Mean 100 and dispersity
            // 1.03 give 30, so draws run from 70 to 130. Above a dispersity of 4/3 the lower end
            // is negative, and rounded_degree lifts such draws to 1.
            const double half = std::sqrt(12.0 * (lengths.dispersity - 1.0)) * mean / 2.0;
            return rounded_degree(util::uniform(mean - half, mean + half, rng));
        }
        case LengthKind::Listed: break;
    }
    // Reached for a listed distribution, which both callers handle before they draw.
    return 1;
}

struct DegreeAverages {
    double mn = 0.0, dispersity = 0.0;
};

// Number-average degree and Mw/Mn of degrees given by `degree_at(k)` for k < n.
template <typename DegreeAt>
DegreeAverages degree_averages(std::uint64_t n, DegreeAt degree_at) {
    // Needs n above 0 and a sum above 0, since both are divisors below. degree_at is called
    // exactly once per k, which matters when it draws a random number.
    double sum = 0.0, sum_squares = 0.0;
    for (std::uint64_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(degree_at(k));
        sum += x;
        sum_squares += x * x;
    }
    const double mn = sum / static_cast<double>(n);
    // Mw is sum_squares / sum. Degrees 1 and 3 give Mn 2, Mw 10 / 4 = 2.5 and a dispersity of
    // 1.25.
    return {mn, sum_squares / sum / mn};
}

}  // namespace

void check_length_distribution(const LengthDistribution& lengths) {
    if (lengths.kind == LengthKind::Listed) {
        if (lengths.degrees.empty()) throw Error("The list of chain degrees is empty");
        const auto zero = std::find(lengths.degrees.begin(), lengths.degrees.end(), 0u);
        if (zero != lengths.degrees.end()) {
            // The position is counted from 1 and names the first zero: the list 5, 0, 7 reports
            // degree 2.
            throw Error(fmt::format("Chain degree {} of the list is 0: every chain needs at least one monomer",
                                    zero - lengths.degrees.begin() + 1));
        }
        return;
    }
    // Written as a negation so that NaN fails too; infinity passes the comparison and is caught by
    // isfinite.
    if (!(lengths.mean_degree >= 1.0) || !std::isfinite(lengths.mean_degree)) {
        throw Error(fmt::format("mean_degree must be a finite number of at least 1 (got {})", lengths.mean_degree));
    }
    if (lengths.mean_degree > kMaxMeanDegree) {
        throw Error(fmt::format("mean_degree must be at most {:g} monomers (got {}): no cell holds such chains",
                                kMaxMeanDegree, lengths.mean_degree));
    }
    const bool schulz_zimm = lengths.kind == LengthKind::SchulzZimm;
    if (lengths.kind != LengthKind::Flory &&
        (!std::isfinite(lengths.dispersity) || lengths.dispersity < 1.0 || (schulz_zimm && lengths.dispersity == 1.0))) {
        throw Error(fmt::format("dispersity must be a finite number {} 1 (got {})", schulz_zimm ? "above" : "of at least",
                                lengths.dispersity));
    }
}

std::vector<std::uint64_t> sample_chain_degrees(const LengthDistribution& lengths, std::uint64_t n_chains) {
    check_length_distribution(lengths);
    // n_chains plays no part here: the result is as long as the list.
    if (lengths.kind == LengthKind::Listed) return lengths.degrees;
    std::vector<std::uint64_t> degrees;
    degrees.reserve(n_chains);
    auto& rng = util::thread_rng();
    for (std::uint64_t k = 0; k < n_chains; ++k) degrees.push_back(draw_degree(lengths, rng));
    return degrees;
}

MassAverages mass_averages(const std::vector<double>& chain_masses) {
    double sum = 0.0, sum_squares = 0.0;
    for (const double m : chain_masses) {
        sum += m;
        sum_squares += m * m;
    }
    // No chains or no mass yields all zeros instead of a division by zero.
    if (chain_masses.empty() || sum <= 0.0) return {};
    const double mn = sum / static_cast<double>(chain_masses.size());
    const double mw = sum_squares / sum;
    return {mn, mw, mw / mn};
}

std::optional<std::string> length_mismatch(const LengthDistribution& lengths, const std::vector<std::uint64_t>& degrees) {
    if (lengths.kind == LengthKind::Listed || degrees.empty()) return std::nullopt;
    const std::uint64_t n = degrees.size();
    const DegreeAverages realised = degree_averages(n, [&](std::uint64_t k) { return degrees[k]; });
    const double mean = lengths.mean_degree;
    // Flory's target follows from the mean alone: 1.99 for a mean of 100.
    const double dispersity = lengths.kind == LengthKind::Flory ? 2.0 - 1.0 / mean : lengths.dispersity;

    // The averages of many sets of n chains, each drawn as the build draws its chains.
    const auto sets = static_cast<std::size_t>(
        std::clamp(kSetDraws / static_cast<double>(n), static_cast<double>(kFewestSets), static_cast<double>(kMostSets)));
    std::mt19937_64 rng(kSetSeed);
    std::vector<double> mns, dispersities;
    for (std::size_t s = 0; s < sets; ++s) {
        // The index is ignored because each call is a fresh draw from the local generator.
        const DegreeAverages a = degree_averages(n, [&](std::uint64_t) { return draw_degree(lengths, rng); });
        mns.push_back(a.mn);
        dispersities.push_back(a.dispersity);
    }
    // The two lists are sorted independently, so equal positions no longer belong to the same set.
    std::sort(mns.begin(), mns.end());
    std::sort(dispersities.begin(), dispersities.end());
    // Integer division: 400 sets drop 2 values at each end (indices 2 to 397), while fewer than
    // 200 sets drop none and use the full range.
    const std::size_t low = sets / 200, high = sets - 1 - sets / 200;  // the middle 99%
    const double mn_slack = 0.5, dispersity_slack = 0.25 / (mean * mean);
    // Off: the request lies outside what sets of n chains give, and these chains miss it too.
    const bool mn_off = (mean < mns[low] - mn_slack || mean > mns[high] + mn_slack) &&
                        std::abs(realised.mn - mean) > mn_slack;
    // A single chain shows dispersity 1 in each set, so asking for 2 at a mean of 100 is reported.
    const bool dispersity_off =
        (dispersity < dispersities[low] - dispersity_slack || dispersity > dispersities[high] + dispersity_slack) &&
        std::abs(realised.dispersity - dispersity) > dispersity_slack;
    if (!mn_off && !dispersity_off) return std::nullopt;

    std::string off;
    if (mn_off) {
        off = fmt::format("number-average degree {:.1f} (asked {:g}; 99% of sets of {} chains give {:.1f} to {:.1f})",
                          realised.mn, mean, n, mns[low], mns[high]);
    }
    if (dispersity_off) {
        off += fmt::format("{}dispersity {:.3f} (asked {:g}; 99% of sets of {} chains give {:.3f} to {:.3f})",
                           off.empty() ? "" : ", ", realised.dispersity, dispersity, n, dispersities[low],
                           dispersities[high]);
    }
    // The bound of n holds because the sum of squares of positive degrees cannot exceed the square
    // of their sum.
    return fmt::format("the drawn chain lengths miss the distribution by more than the sampling error: {}. Degrees are "
                       "whole numbers of at least 1, so a wide distribution around a small mean is cut there, and {} "
                       "chains show a dispersity of at most {}",
                       off, n, n);
}

}  // namespace zolt::construct
