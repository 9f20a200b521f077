#include "zolt/construct/chain_lengths.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

std::uint64_t rounded_degree(double x) { return static_cast<std::uint64_t>(std::max(1.0, std::round(x))); }

}  // namespace

void check_length_distribution(const LengthDistribution& lengths) {
    if (lengths.kind == LengthKind::Listed) {
        if (lengths.degrees.empty()) throw Error("The list of chain degrees is empty");
        const auto zero = std::find(lengths.degrees.begin(), lengths.degrees.end(), 0u);
        if (zero != lengths.degrees.end()) {
            throw Error(fmt::format("Chain degree {} of the list is 0: every chain needs at least one monomer",
                                    zero - lengths.degrees.begin() + 1));
        }
        return;
    }
    if (!(lengths.mean_degree >= 1.0) || !std::isfinite(lengths.mean_degree)) {
        throw Error(fmt::format("mean_degree must be a finite number of at least 1 (got {})", lengths.mean_degree));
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
    if (lengths.kind == LengthKind::Listed) return lengths.degrees;
    auto& rng = util::thread_rng();
    std::vector<std::uint64_t> degrees;
    degrees.reserve(n_chains);
    const double mean = lengths.mean_degree;
    for (std::uint64_t k = 0; k < n_chains; ++k) {
        switch (lengths.kind) {
            case LengthKind::SchulzZimm: {
                const double shape = 1.0 / (lengths.dispersity - 1.0);
                degrees.push_back(rounded_degree(std::gamma_distribution<double>(shape, mean / shape)(rng)));
                break;
            }
            case LengthKind::Flory: {
                // Geometric on 1, 2, ...: one failure count of success probability 1/mean, plus one.
                const double p_stop = 1.0 / mean;
                degrees.push_back(p_stop >= 1.0 ? 1 : std::geometric_distribution<std::uint64_t>(p_stop)(rng) + 1);
                break;
            }
            case LengthKind::Uniform: {
                const double half = std::sqrt(12.0 * (lengths.dispersity - 1.0)) * mean / 2.0;
                degrees.push_back(rounded_degree(util::uniform(mean - half, mean + half)));
                break;
            }
            case LengthKind::Listed: break;
        }
    }
    return degrees;
}

MassAverages mass_averages(const std::vector<double>& chain_masses) {
    double sum = 0.0, sum_squares = 0.0;
    for (const double m : chain_masses) {
        sum += m;
        sum_squares += m * m;
    }
    if (chain_masses.empty() || sum <= 0.0) return {};
    const double mn = sum / static_cast<double>(chain_masses.size());
    const double mw = sum_squares / sum;
    return {mn, mw, mw / mn};
}

}  // namespace zolt::construct
