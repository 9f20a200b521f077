// Cell builds as the build command runs them (SMILES template, Builder::build, no relaxation):
// water at 1.0 g/cm^3 and polyethylene 20-mers at 0.85 g/cm^3, up to about 100,000 atoms.
// Time: the whole build. Counters: atoms, cell edge, seconds of placement alone, overlap warnings
// of the build, and the smallest heavy-atom distance between different molecules of the built
// cell (minimum image, every pair tested).
//   build/cpp/build_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "zolt/assembly/builder.hpp"
#include "zolt/assembly/placement.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/thread_pool.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zolt::assembly::ComponentConfig;
using zolt::assembly::ComponentRole;

struct Case {
    const char* name;
    const char* smiles;
    bool polymer;
    std::uint64_t count;  // molecules, or chains of 20 monomers
    double density;
};

constexpr std::array<Case, 6> kCases{{
    {"water_1000", "O", false, 1000, 1.0},
    {"water_8000", "O", false, 8000, 1.0},
    {"pe20_x100", "*CC*", true, 100, 0.85},
    {"pe20_x400", "*CC*", true, 400, 0.85},
    {"water_33334", "O", false, 33334, 1.0},  // 100,002 atoms
    {"pe20_x820", "*CC*", true, 820, 0.85},   // 100,040 atoms
}};

// Counts the overlap warnings printed while it lives: standard output goes through a pipe read
// by a second thread, and is restored by stop().
class WarningCount {
public:
    WarningCount() {
        std::fflush(stdout);
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        saved_ = dup(STDOUT_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] { read_lines(fd); });
    }
    int stop() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        reader_.join();
        return warnings_;
    }

private:
    void read_lines(int fd) {
        std::string line;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t k = 0; k < n; ++k) {
                if (buffer[k] != '\n') {
                    line.push_back(buffer[k]);
                    continue;
                }
                if (line.rfind("Warning: Possible overlap detected", 0) == 0) ++warnings_;
                line.clear();
            }
        }
        close(fd);
    }

    int saved_ = -1;
    std::thread reader_;
    int warnings_ = 0;
};

// Smallest minimum-image distance between heavy atoms of different molecules (res_id), by
// testing every pair on the process-wide pool.
double smallest_intermolecular_heavy_distance(const zolt::System& s) {
    std::vector<std::size_t> heavy;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        if (s.atoms[i].element != "H") heavy.push_back(i);
    }
    const double nearest_sq = zolt::util::global_pool().execute([&] {
        return tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, heavy.size(), 64), std::numeric_limits<double>::infinity(),
            [&](const tbb::blocked_range<std::size_t>& r, double best) {
                for (std::size_t a = r.begin(); a < r.end(); ++a) {
                    const zolt::Atom& p = s.atoms[heavy[a]];
                    const Eigen::Vector3d fp = s.inv_cell * p.position;
                    for (std::size_t b = a + 1; b < heavy.size(); ++b) {
                        const zolt::Atom& q = s.atoms[heavy[b]];
                        if (q.res_id == p.res_id) continue;
                        Eigen::Vector3d f = fp - s.inv_cell * q.position;
                        for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
                        best = std::min(best, (s.cell * f).squaredNorm());
                    }
                }
                return best;
            },
            [](double x, double y) { return std::min(x, y); });
    });
    return std::sqrt(nearest_sq);
}

ComponentConfig component(const Case& c, const zolt::MoleculeTemplate& monomer) {
    ComponentConfig config;
    config.name = c.polymer ? "PE" : "SOL";
    config.role = c.polymer ? ComponentRole::Polymer : ComponentRole::Molecule;
    config.input.smiles = c.smiles;
    if (!c.polymer) {
        config.count = c.count;
        return config;
    }
    const auto indices = zolt::construct::resolve_polymer_indices(monomer, std::nullopt, std::nullopt);
    zolt::construct::PolymerParams p;
    p.head_index = indices.head;
    p.tail_index = indices.tail;
    p.head_leaving_index = indices.head_leaving;
    p.tail_leaving_index = indices.tail_leaving;
    p.degree = 20;
    p.n_chains = c.count;
    config.polymer_params = p;
    return config;
}

// The builder's list for one case: the template prepared as the builder prepares it, grown into
// a chain for polymers, repeated.
std::vector<zolt::assembly::MoleculeToPlace> placement_list(const ComponentConfig& c, zolt::MoleculeTemplate molecule) {
    zolt::construct::prepare_template(molecule);
    if (c.polymer_params) molecule = zolt::construct::generate_chain(molecule, *c.polymer_params);
    const std::uint64_t n = c.polymer_params ? c.polymer_params->n_chains : *c.count;
    return std::vector<zolt::assembly::MoleculeToPlace>(n, {molecule, c.name});
}

// Total: SMILES template and Builder::build, as the build command runs them. Placement: a second
// run of place_molecules alone on the same list and cell. Warnings and distances: the first run.
void BM_Build(benchmark::State& state) {
    const Case& c = kCases[static_cast<std::size_t>(state.range(0))];
    zolt::util::global_pool();
    int warnings = 0;
    double placement = 0.0;
    zolt::System built;
    for (auto _ : state) {
        WarningCount build_output;
        const zolt::MoleculeTemplate monomer = zolt::construct::parse_smiles(c.smiles);
        zolt::assembly::Recipe recipe;
        recipe.system.density = c.density;
        recipe.components.push_back(component(c, monomer));
        zolt::assembly::Builder builder(recipe);
        builder.insert_template(recipe.components[0].name, monomer);
        builder.build();
        state.PauseTiming();
        warnings = build_output.stop();
        built = std::move(*builder.system);
        auto list = placement_list(recipe.components[0], monomer);
        zolt::System empty = zolt::System::with_cell(built.cell);
        WarningCount placement_output;
        const auto start = Clock::now();
        zolt::assembly::place_molecules(empty, std::move(list), built.cell.diagonal());
        placement = std::chrono::duration<double>(Clock::now() - start).count();
        placement_output.stop();
        state.ResumeTiming();
    }
    state.SetLabel(c.name);
    state.counters["atoms"] = static_cast<double>(built.atoms.size());
    state.counters["edge_A"] = built.cell(0, 0);
    state.counters["placement_s"] = placement;
    state.counters["warnings"] = warnings;
    state.counters["min_heavy_A"] = smallest_intermolecular_heavy_distance(built);
}

}  // namespace

BENCHMARK(BM_Build)->DenseRange(0, kCases.size() - 1)->ArgName("case")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
