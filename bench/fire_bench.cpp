// FIRE on periodic hexane liquids (about 3,000 and 30,000 atoms), serially and on 2 threads:
// iterations per second and the energy drop over 200 iterations.
//   build/cpp/fire_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "hexane_liquid.hpp"
#include "zolt/forcefield/uff_optimizer.hpp"

namespace {

// Minimises a periodic hexane liquid with FIRE and reports speed and energy change. A run works on
// its own copy of the starting liquid, and the energies before and after are evaluated while the
// timer is paused, so the rate covers optimize alone.
constexpr std::size_t kIterations = 200;

void BM_Fire(benchmark::State& state) {
    const auto size = zolt::bench::kLiquidSizes[state.range(0)];
    const zolt::forcefield::TypedSystem liquid = zolt::bench::hexane_liquid(size.na, size.nb);
    zolt::forcefield::UffOptimizer optimizer;
    optimizer.max_iterations = kIterations;
    optimizer.threshold = 1e-9;  // never converges: every run takes all iterations
    optimizer.num_threads = static_cast<std::size_t>(state.range(1));
    double start = 0.0, end = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // optimize changes the system it is given, so a copy keeps the starting point the same for
        // a further iteration.
        zolt::forcefield::TypedSystem system = liquid;
        start = system.compute_forces_serial(optimizer.cutoff).total;
        state.ResumeTiming();
        optimizer.optimize(system);
        state.PauseTiming();
        end = system.compute_forces_serial(optimizer.cutoff).total;
        state.ResumeTiming();
    }
    state.counters["atoms"] = static_cast<double>(liquid.atoms.size());
    // The count is per iteration of the loop: 200 steps in 4 s of timed work give 50 per second.
    state.counters["iter_per_s"] =
        benchmark::Counter(static_cast<double>(kIterations), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["E_start"] = start;
    state.counters["E_end"] = end;
    state.counters["E_drop"] = start - end;
}

}  // namespace

// Size 0 is 3 x 7 x 7 molecules of 20 atoms, 2,940 in all; size 1 gives 31,500.
BENCHMARK(BM_Fire)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"size", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
