// get_neighbor_list(3.0) on random atoms at a liquid number density (0.1 atoms per Å^3, about
// that of water counting every atom), in a cube and in a triclinic cell of the same volume.
// Counters: pairs found, time per atom, pool size. neighbor_list_vs_ase.py builds the same atoms
// (same generator, same seed) and times ASE's neighbour list on them. ZOLT_NUM_THREADS sets
// the pool size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zolt/model/neighbor_list.hpp"
#include "zolt/model/point_grid.hpp"
#include "zolt/util/thread_pool.hpp"

namespace {

constexpr double kNumberDensity = 0.1;  // atoms per Å^3
constexpr double kCutoff = 3.0;         // Å
constexpr std::uint64_t kSeed = 12345;

// SplitMix64: short enough to reproduce exactly in the Python companion script.
struct SplitMix64 {
    std::uint64_t state;
    double uniform01() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
};

zolt::System random_liquid(std::size_t n_atoms, bool triclinic) {
    const double edge = std::cbrt(static_cast<double>(n_atoms) / kNumberDensity);
    Eigen::Matrix3d cell = Eigen::Matrix3d::Zero();
    cell.diagonal().setConstant(edge);
    if (triclinic) {
        // Same volume (upper triangular: the diagonal fixes the determinant), skewed b and c.
        cell(0, 1) = 0.3 * edge;
        cell(0, 2) = -0.2 * edge;
        cell(1, 2) = 0.25 * edge;
    }
    zolt::System s = zolt::System::with_cell(cell);
    SplitMix64 rng{kSeed};
    s.atoms.resize(n_atoms);
    for (auto& atom : s.atoms) {
        atom.element = "O";
        const double f0 = rng.uniform01(), f1 = rng.uniform01(), f2 = rng.uniform01();
        atom.position = cell * Eigen::Vector3d(f0, f1, f2);
    }
    return s;
}

void neighbor_list(benchmark::State& state, bool triclinic) {
    const auto n_atoms = static_cast<std::size_t>(state.range(0));
    const zolt::System s = random_liquid(n_atoms, triclinic);
    std::size_t pairs = 0;
    for (auto _ : state) {
        const auto list = zolt::get_neighbor_list(s, kCutoff);
        pairs = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["threads"] = static_cast<double>(zolt::util::global_pool_size());
    state.counters["per_atom"] = benchmark::Counter(static_cast<double>(n_atoms),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The shared grid's pair loop alone (PointGrid::for_each_pair, one thread), binning included:
// what a pair list built on it costs per atom.
void grid_pairs(benchmark::State& state, bool triclinic, int bins_per_reach) {
    const auto n_atoms = static_cast<std::size_t>(state.range(0));
    const zolt::System s = random_liquid(n_atoms, triclinic);
    std::vector<Eigen::Vector3d> positions;
    for (const auto& atom : s.atoms) positions.push_back(atom.position);
    const zolt::UnitCell cell = zolt::UnitCell::new_triclinic(s.cell);
    std::size_t pairs = 0;
    for (auto _ : state) {
        const zolt::PointGrid grid(cell, positions, zolt::GridSizing{.reach = kCutoff, .bins_per_reach = bins_per_reach});
        pairs = 0;
        grid.for_each_pair(0, grid.bin_count(), kCutoff, [&](std::size_t, std::size_t, const Eigen::Vector3d&, double) { ++pairs; });
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["per_atom"] = benchmark::Counter(static_cast<double>(n_atoms),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_NeighborListCube(benchmark::State& state) { neighbor_list(state, false); }
void BM_NeighborListTriclinic(benchmark::State& state) { neighbor_list(state, true); }

BENCHMARK(BM_NeighborListCube)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NeighborListTriclinic)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(grid_pairs, cube, false, 1)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(grid_pairs, triclinic, true, 1)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(grid_pairs, cube_half_bins, false, 2)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
