// Time to make a molecule template from a long SMILES string (graph, VSEPR coordinates, charges,
// relaxation): straight chains "CCC...C" and branched chains "C(C)(C)...", the shapes whose time
// grew with the square of their length. The per_atom counter should stay flat as they grow.
#include <string>

#include <benchmark/benchmark.h>

#include "zolt/construct/template_preparation.hpp"

namespace {

std::string straight_chain(std::size_t carbons) { return std::string(carbons, 'C'); }

std::string branched_chain(std::size_t branches) {
    std::string smiles = "C";
    for (std::size_t k = 0; k < branches; ++k) smiles += "(C)";
    return smiles;
}

void report(benchmark::State& state, std::size_t atoms) {
    state.counters["atoms"] = static_cast<double>(atoms);
    state.counters["per_atom"] = benchmark::Counter(static_cast<double>(atoms), benchmark::Counter::kIsIterationInvariantRate |
                                                                                     benchmark::Counter::kInvert);
}

void BM_StraightChain(benchmark::State& state) {
    const std::string smiles = straight_chain(static_cast<std::size_t>(state.range(0)));
    std::size_t atoms = 0;
    for (auto _ : state) atoms = zolt::construct::parse_smiles(smiles).atoms.size();
    report(state, atoms);
}

void BM_BranchedChain(benchmark::State& state) {
    const std::string smiles = branched_chain(static_cast<std::size_t>(state.range(0)));
    std::size_t atoms = 0;
    for (auto _ : state) atoms = zolt::construct::parse_smiles(smiles).atoms.size();
    report(state, atoms);
}

}  // namespace

// 3,333 carbons are a 10,001-atom chain.
BENCHMARK(BM_StraightChain)->Arg(125)->Arg(500)->Arg(1000)->Arg(3333)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BranchedChain)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
