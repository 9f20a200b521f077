// One force evaluation of periodic hexane liquids (about 3,000, 30,000 and 300,000 atoms),
// serially and on 2 threads. Reports nanoseconds per atom per evaluation: for an evaluation that
// reuses the pair list (as minimisation steps do) and for the first one, which builds it.
//   build/cpp/forcefield_bench --benchmark_counters_tabular=true --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "hexane_liquid.hpp"

namespace {

void BM_ForceEvaluation(benchmark::State& state) {
    const auto size = zolt::bench::kLiquidSizes[state.range(0)];
    const auto threads = static_cast<std::size_t>(state.range(1));
    zolt::forcefield::TypedSystem system = zolt::bench::hexane_liquid(size.na, size.nb);
    const double atoms = static_cast<double>(system.atoms.size());
    system.compute_forces_with_threads(threads, 6.0);  // warm caches and the pool
    double total = 0.0;
    double elapsed_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const zolt::forcefield::EnergyTerms terms = system.compute_forces_with_threads(threads, 6.0);
        elapsed_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(terms);
        total = terms.total;
    }
    state.counters["atoms"] = atoms;
    state.counters["ns_per_atom"] = elapsed_ns / (static_cast<double>(state.iterations()) * atoms);
    state.counters["energy"] = total;
}

// The first evaluation of a system: the pair list is built as well.
void BM_FirstEvaluation(benchmark::State& state) {
    const auto size = zolt::bench::kLiquidSizes[state.range(0)];
    const auto threads = static_cast<std::size_t>(state.range(1));
    const zolt::forcefield::TypedSystem liquid = zolt::bench::hexane_liquid(size.na, size.nb);
    const double atoms = static_cast<double>(liquid.atoms.size());
    double elapsed_ns = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        zolt::forcefield::TypedSystem system = liquid;  // never evaluated: no pair list yet
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(system.compute_forces_with_threads(threads, 6.0));
        elapsed_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["atoms"] = atoms;
    state.counters["ns_per_atom"] = elapsed_ns / (static_cast<double>(state.iterations()) * atoms);
}

}  // namespace

BENCHMARK(BM_FirstEvaluation)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"size", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ForceEvaluation)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"size", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    // On a shared machine the fastest repetition is the steadiest figure (--benchmark_repetitions=N).
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

BENCHMARK_MAIN();
