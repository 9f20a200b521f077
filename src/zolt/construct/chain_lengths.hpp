#pragma once
// Chain lengths of a polydisperse polymer component: drawn from a distribution of the degree of
// polymerisation, or listed one per chain.
#include <cstdint>
#include <optional>
#include <string>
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
// Drawn degrees are rounded to the nearest integer, never below 1 and never above
// kMaxDrawnDegree.
struct LengthDistribution {
    LengthKind kind = LengthKind::Listed;
    double mean_degree = 0.0;
    double dispersity = 1.0;
    std::vector<std::uint64_t> degrees;
};

// The largest mean degree a distribution may ask for: far beyond what any cell holds (the build's
// memory check refuses much less), and small enough that every degree is an exact integer.
inline constexpr double kMaxMeanDegree = 1e15;
// The largest degree a draw gives: the tail of a wide distribution is cut there, well inside 64 bits.
inline constexpr double kMaxDrawnDegree = 1e18;

// Throws zolt::Error naming the faulty value: a mean degree below 1, above kMaxMeanDegree or not
// finite, a dispersity below 1 (Schulz-Zimm and uniform: above 1 for Schulz-Zimm, whose Đ = 1 is
// a single length) or not finite, an empty list or a degree of 0 in it.
void check_length_distribution(const LengthDistribution& lengths);

// `n_chains` degrees drawn from the calling thread's generator (a listed distribution returns its
// list). Throws as check_length_distribution.
std::vector<std::uint64_t> sample_chain_degrees(const LengthDistribution& lengths, std::uint64_t n_chains);

// Number- and weight-average of chain masses (any unit) and their ratio, the dispersity.
struct MassAverages {
    double mn = 0.0, mw = 0.0, dispersity = 0.0;
};
MassAverages mass_averages(const std::vector<double>& chain_masses);

// A warning when the number-average degree or the dispersity of `degrees` (drawn from a
// `lengths` that is not listed) misses what `lengths` asks for (`mean_degree`, and `dispersity`
// or Flory's 2 - 1/mean_degree) by more than the sampling error of that many chains allows: the
// requested value lies outside the middle 99% of the values of many sets of as many chains drawn
// the same way, widened by what whole degrees allow (half a monomer; 1/(4 Mn^2) of dispersity),
// and `degrees` miss it by more than that allowance too. This happens when drawn degrees below 1
// are raised to 1 (a wide distribution around a small mean) or when there are too few chains to
// show the dispersity (n chains show at most n). The sets come from a generator of their own,
// so the check repeats and leaves the calling thread's draws alone. nullopt when they match.
std::optional<std::string> length_mismatch(const LengthDistribution& lengths, const std::vector<std::uint64_t>& degrees);

}  // namespace zolt::construct
