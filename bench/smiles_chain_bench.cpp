// Time to make a molecule template from a long SMILES string (graph, VSEPR coordinates, charges,
// relaxation): straight chains "CCC...C" and branched chains "CC(C)(C)CC(C)(C)..." (every second
// carbon carrying two methyls). The per_atom counter should stay flat as they grow. One carbon
// with hundreds of branches, "C(C)(C)(C)...", whose angle terms grow with the square of the
// branches, is refused by the reader instead (more than eight bonds on one atom).
#include <string>

#include <benchmark/benchmark.h>

#include "zolt/construct/template_preparation.hpp"

namespace {

std::string straight_chain(std::size_t carbons) { return std::string(carbons, 'C'); }

std::string branched_chain(std::size_t units) {
    std::string smiles;
    for (std::size_t k = 0; k < units; ++k) smiles += "CC(C)(C)";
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
// 833 units are a 10,002-atom chain.
BENCHMARK(BM_BranchedChain)->Arg(125)->Arg(250)->Arg(833)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
