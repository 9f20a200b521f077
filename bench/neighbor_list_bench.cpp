// get_neighbor_list(3.0) on random atoms at a liquid number density (0.1 atoms per Å^3, about
// that of water counting every atom), in a cube and in a triclinic cell of the same volume.
// Counters: pairs found, time per atom.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "zolt/model/neighbor_list.hpp"
#include "zolt/util/thread_pool.hpp"

namespace {

constexpr double kNumberDensity = 0.1;  // atoms per Å^3
constexpr double kCutoff = 3.0;         // Å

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
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    s.atoms.resize(n_atoms);
    for (auto& atom : s.atoms) {
        atom.element = "O";
        atom.position = cell * Eigen::Vector3d(unit(rng), unit(rng), unit(rng));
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

void BM_NeighborListCube(benchmark::State& state) { neighbor_list(state, false); }
void BM_NeighborListTriclinic(benchmark::State& state) { neighbor_list(state, true); }

BENCHMARK(BM_NeighborListCube)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NeighborListTriclinic)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
