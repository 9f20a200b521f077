#pragma once
// Chain lengths of a polydisperse polymer component: drawn from a distribution of the degree of
// polymerisation, or listed one per chain.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zolt::construct {

enum class LengthKind { SchulzZimm, Flory, Uniform, Listed };

// The kinds by the names recipes and Python spell them.
inline constexpr std::pair<std::string_view, LengthKind> kLengthKindNames[] = {
    {"schulz_zimm", LengthKind::SchulzZimm}, {"flory", LengthKind::Flory}, {"uniform", LengthKind::Uniform}};

// How the degrees of a component's chains are chosen.
//  - SchulzZimm: number distribution Gamma(k, mean/k) with k = 1 / (dispersity - 1), so that the
//    number-average degree is `mean_degree` and Mw/Mn = `dispersity` (for long chains);
//  - Flory: the most probable distribution, P(N) = (1 - p) p^(N-1) with p = 1 - 1/mean_degree
//    (Mw/Mn = 1 + p, close to 2; `dispersity` is not used);
//  - Uniform: every degree from a to b equally likely, centred on `mean_degree`, with
//    (b - a)^2 / 12 = (dispersity - 1) mean_degree^2;
//  - Listed: `degrees`, one per chain.
// Drawn degrees are rounded to the nearest integer and never below 1.
struct LengthDistribution {
    LengthKind kind = LengthKind::Listed;
    double mean_degree = 0.0;
    double dispersity = 1.0;
    std::vector<std::uint64_t> degrees;
};

// Throws zolt::Error naming the faulty value: a mean degree below 1 or not finite, a dispersity
// below 1 (Schulz-Zimm and uniform: above 1 for Schulz-Zimm, whose Đ = 1 is a single length) or
// not finite, an empty list or a degree of 0 in it.
void check_length_distribution(const LengthDistribution& lengths);

// `n_chains` degrees drawn from the calling thread's generator (a listed distribution returns its
// list). Throws as check_length_distribution.
std::vector<std::uint64_t> sample_chain_degrees(const LengthDistribution& lengths, std::uint64_t n_chains);

// Number- and weight-average of chain masses (any unit) and their ratio, the dispersity.
struct MassAverages {
    double mn = 0.0, mw = 0.0, dispersity = 0.0;
};
MassAverages mass_averages(const std::vector<double>& chain_masses);

}  // namespace zolt::construct
