// Time per VSEPR sweep on straight alkane chains of about 100, 1,000 and 10,000 atoms.
// The counters give the time per sweep and per atom and sweep; the latter should stay flat.
#include <benchmark/benchmark.h>

#include "../tests/cpp/construct/alkane_chain.hpp"
#include "zolt/construct/vsepr_optimizer.hpp"

namespace {

constexpr std::uint64_t kSweeps = 50;

void BM_VseprSweep(benchmark::State& state) {
    const zolt::MoleculeTemplate chain = zolt::fixtures::alkane_chain(static_cast<std::size_t>(state.range(0)));
    const zolt::construct::VseprOptimizer optimizer{kSweeps, 0.15};
    for (auto _ : state) {
        std::vector<zolt::Atom> atoms = chain.atoms;
        optimizer.optimize(atoms, chain.bonds);
        benchmark::DoNotOptimize(atoms.data());
    }
    const double atoms = static_cast<double>(chain.atoms.size());
    state.counters["atoms"] = atoms;
    state.counters["per_sweep"] = benchmark::Counter(static_cast<double>(kSweeps),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    state.counters["per_atom_sweep"] = benchmark::Counter(static_cast<double>(kSweeps) * atoms,
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

}  // namespace

// 33, 333 and 3333 carbons: 101, 1,001 and 10,001 atoms.
BENCHMARK(BM_VseprSweep)->Arg(33)->Arg(333)->Arg(3333)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
