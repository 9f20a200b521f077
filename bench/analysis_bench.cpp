// Timings of the trajectory analyses: dump reading (bytes per CPU second), the RDF core per
// frame and per pair (ordered pairs within r_max binned per CPU second of all threads), and the
// two MSD methods across frame counts (their crossover sets the automatic choice). Threads: the
// process-wide pool, sized by ZOLT_NUM_THREADS.
//
// With ZOLT_BENCH_DUMP=path the RDF runs on that dump's frames (as read, in memory) instead of
// a synthetic liquid, so its figure compares directly with other tools on the same frames, and
// BM_ReadBenchDump times reading that file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include <fmt/format.h>

#include "lj_frames.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/pair_search.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/thread_pool.hpp"

using namespace zolt;

namespace {

// 32,000 atoms: 20 fcc cells per edge.
const bench::LjLiquid& liquid() {
    static const bench::LjLiquid l = [] {
        if (const char* path = std::getenv("ZOLT_BENCH_DUMP")) {
            bench::LjLiquid from_file;
            from_file.arrays = analysis::load_trajectory(path);
            for (const auto& a : from_file.arrays.atoms) from_file.types.push_back(a.type_id);
            return from_file;
        }
        return bench::make_lj_liquid(20, 10);
    }();
    return l;
}

// Arg 0: atoms sorted by id; arg 1: the same frames with their atom lines shuffled, as LAMMPS
// writes them without `dump_modify sort id` (the reader puts them back in id order).
void BM_ReadDump(benchmark::State& state) {
    const bool shuffled = state.range(0) == 1;
    const auto path = std::filesystem::temp_directory_path() /
                      (shuffled ? "zolt_bench_read_shuffled.dump" : "zolt_bench_read.dump");
    if (!std::filesystem::exists(path)) {
        const auto l = bench::make_lj_liquid(20, 5);
        std::vector<std::size_t> order(l.arrays.n_atoms);
        std::iota(order.begin(), order.end(), 0);
        std::mt19937_64 rng(7);
        std::string text;
        for (std::size_t f = 0; f < l.arrays.n_frames; ++f) {
            const double edge = l.arrays.cells[f * 9];
            fmt::format_to(std::back_inserter(text),
                           "ITEM: TIMESTEP\n{}\nITEM: NUMBER OF ATOMS\n{}\nITEM: BOX BOUNDS pp pp pp\n0 {}\n0 {}\n0 {}\n"
                           "ITEM: ATOMS id type x y z\n",
                           f * 100, l.arrays.n_atoms, edge, edge, edge);
            if (shuffled) std::shuffle(order.begin(), order.end(), rng);
            const double* p = l.arrays.frame_positions(f);
            for (std::size_t i : order) {
                fmt::format_to(std::back_inserter(text), "{} {} {:.6g} {:.6g} {:.6g}\n", i + 1, l.types[i], p[3 * i],
                               p[3 * i + 1], p[3 * i + 2]);
            }
        }
        util::write_file_atomic(path.string(), text);
    }
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) benchmark::DoNotOptimize(io::read_lammps_dump(path.string()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadDump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file of ZOLT_BENCH_DUMP, read whole.
void BM_ReadBenchDump(benchmark::State& state) {
    const char* path = std::getenv("ZOLT_BENCH_DUMP");
    if (path == nullptr) {
        state.SkipWithError("set ZOLT_BENCH_DUMP to a LAMMPS dump");
        return;
    }
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) benchmark::DoNotOptimize(io::read_lammps_dump(path));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadBenchDump)->Unit(benchmark::kMillisecond);

// Arg 0: "type 1 with type 2"; arg 1: "type 1".
void BM_RdfCore(benchmark::State& state) {
    const auto& l = liquid();
    const auto a = bench::of_type(l.types, 1);
    const auto b = state.range(0) == 0 ? bench::of_type(l.types, 2) : a;
    double pairs = 0.0, cpu_seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();  // CPU time of every thread of the process
        const auto counts = analysis::rdf_histogram(l.arrays, a, b, 10.0, 200);
        cpu_seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        for (const std::uint64_t c : counts) pairs += static_cast<double>(c);
    }
    state.counters["threads"] = static_cast<double>(util::global_pool_size());
    state.counters["frames"] = static_cast<double>(l.arrays.n_frames);
    state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
    state.counters["pairs_per_cpu_s"] = cpu_seconds > 0.0 ? pairs / cpu_seconds : 0.0;
}
BENCHMARK(BM_RdfCore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pair search of the RDF on one thread, frame by frame: distances measured (binned or not)
// and pairs binned per CPU second. Arg 0: "type 1 with type 2"; arg 1: "type 1".
void BM_PairDistances(benchmark::State& state) {
    const auto& l = liquid();
    const auto a = bench::of_type(l.types, 1);
    const auto b = state.range(0) == 0 ? bench::of_type(l.types, 2) : a;
    std::vector<std::uint64_t> histogram(200, 0);
    double measured = 0.0, cpu_seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        for (std::size_t f = 0; f < l.arrays.n_frames; ++f) {
            const analysis::FramePairSearch search(l.arrays.frame_positions(f), l.arrays.cell(f), a, b, 10.0);
            measured += static_cast<double>(search.count(0, search.size_a(), 10.0 / 200, histogram));
        }
        cpu_seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    double binned = 0.0;
    for (const std::uint64_t c : histogram) binned += static_cast<double>(c);
    state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
    state.counters["distances_per_cpu_s"] = cpu_seconds > 0.0 ? measured / cpu_seconds : 0.0;
    state.counters["binned_per_cpu_s"] = cpu_seconds > 0.0 ? binned / cpu_seconds : 0.0;
}
BENCHMARK(BM_PairDistances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 atoms; arg: frames.
void msd_bench(benchmark::State& state, analysis::MsdMethod method) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto l = bench::make_lj_liquid(8, frames);
    analysis::Selection all(l.arrays.n_atoms);
    for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
    for (auto _ : state) benchmark::DoNotOptimize(analysis::compute_msd(l.arrays, all, 0, 1.0, nullptr, method));
    state.counters["threads"] = static_cast<double>(util::global_pool_size());
}
void BM_MsdDirect(benchmark::State& state) { msd_bench(state, analysis::MsdMethod::direct); }
void BM_MsdFourier(benchmark::State& state) { msd_bench(state, analysis::MsdMethod::fourier); }
BENCHMARK(BM_MsdDirect)->RangeMultiplier(2)->Range(8, 512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MsdFourier)->RangeMultiplier(2)->Range(8, 512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
