// Reading binary trajectories: a TRR (XDR floats) beside a DCD holding the same frames, both
// written here from a synthetic liquid into the temporary folder. Reported per frame and per
// atom-frame; the sizes (atoms x frames) grow by 4 and 8 so that a time growing faster than
// the data shows. Run: build/dev/binary_trajectory_bench (with -DZOLT_BUILD_BENCH=ON).
#include <benchmark/benchmark.h>

#include <bit>
#include <malloc.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "lj_frames.hpp"
#include "zolt/io/dcd.hpp"
#include "zolt/io/gromacs_binary.hpp"

using namespace zolt;

namespace {

constexpr double kNmPerAngstrom = 0.1;

void put_xdr(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}
void put_xdr(std::string& out, float v) { put_xdr(out, std::bit_cast<std::uint32_t>(v)); }

template <typename T>
void put_native(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Single-precision TRR frames holding the box and the coordinates (nm).
std::string trr_bytes(const Trajectory& t) {
    const auto n = static_cast<std::uint32_t>(t.n_atoms);
    std::string out;
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        put_xdr(out, 1993u);
        put_xdr(out, 13u);
        put_xdr(out, 12u);
        out += "GMX_trn_file";
        // ir, e, box, vir, pres, top, sym, x, v, f, natoms, step, nre
        for (const std::uint32_t size : {0u, 0u, 36u, 0u, 0u, 0u, 0u, 12 * n, 0u, 0u, n, static_cast<std::uint32_t>(f), 0u}) {
            put_xdr(out, size);
        }
        put_xdr(out, static_cast<float>(f));  // time
        put_xdr(out, 0.0f);                     // lambda
        for (int k = 0; k < 9; ++k) put_xdr(out, static_cast<float>(kNmPerAngstrom * t.cells[9 * f + k]));
        const double* x = t.frame_positions(f);
        for (std::size_t k = 0; k < 3 * t.n_atoms; ++k) put_xdr(out, static_cast<float>(kNmPerAngstrom * x[k]));
    }
    return out;
}

// A DCD with 4-byte markers in this machine's byte order: header, title, atom count, then per
// frame the cell record (a, cos γ, b, cos β, cos α, c) and the x, y, z records (Å).
std::string dcd_bytes(const Trajectory& t) {
    const auto n = static_cast<std::int32_t>(t.n_atoms);
    const auto record = [](std::string& out, const std::string& body) {
        put_native(out, static_cast<std::uint32_t>(body.size()));
        out += body;
        put_native(out, static_cast<std::uint32_t>(body.size()));
    };
    std::string out, body = "CORD";
    std::int32_t control[20] = {};
    control[0] = static_cast<std::int32_t>(t.n_frames);
    control[2] = 1;   // steps between frames
    control[10] = 1;  // a cell record per frame
    control[19] = 24;
    for (const std::int32_t c : control) put_native(body, c);
    record(out, body);
    body.clear();
    put_native(body, std::int32_t{1});
    body += fmt::format("{:<80}", "zolt benchmark frames");
    record(out, body);
    body.clear();
    put_native(body, n);
    record(out, body);
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        const Eigen::Matrix3d cell = t.cell(f);
        body.clear();
        for (const double v : {cell(0, 0), 0.0, cell(1, 1), 0.0, 0.0, cell(2, 2)}) put_native(body, v);
        record(out, body);
        const double* x = t.frame_positions(f);
        for (int axis = 0; axis < 3; ++axis) {
            body.clear();
            for (std::int32_t i = 0; i < n; ++i) put_native(body, static_cast<float>(x[3 * i + axis]));
            record(out, body);
        }
    }
    return out;
}

struct Files {
    std::string trr, dcd;
    std::size_t atoms = 0, frames = 0;
};

// The pair of files for `cells` fcc cells per edge (4 cells³ atoms) and `frames` frames.
const Files& files(int cells, std::size_t frames) {
    static std::map<std::pair<int, std::size_t>, Files> made;
    Files& f = made[{cells, frames}];
    if (f.trr.empty()) {
        const Trajectory t = bench::make_lj_liquid(cells, frames).arrays;
        const auto base = std::filesystem::temp_directory_path() / fmt::format("zolt_bench_{}x{}", t.n_atoms, frames);
        f.trr = base.string() + ".trr";
        f.dcd = base.string() + ".dcd";
        std::ofstream(f.trr, std::ios::binary) << trr_bytes(t);
        std::ofstream(f.dcd, std::ios::binary) << dcd_bytes(t);
        f.atoms = t.n_atoms;
        f.frames = frames;
    }
    return f;
}

template <Trajectory (*Read)(const std::string&, const FrameRange&, util::ProgressMeter*, const io::FrameStart&)>
void read_file(benchmark::State& state, const std::string Files::*which) {
    const Files& f = files(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const std::string& path = f.*which;
    for (auto _ : state) {
        const Trajectory t = Read(path, {}, nullptr, {});
        benchmark::DoNotOptimize(t.positions.data());
    }
    state.counters["atoms"] = static_cast<double>(f.atoms);
    state.counters["frames"] = static_cast<double>(f.frames);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(f.frames),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_atom_frame"] = benchmark::Counter(static_cast<double>(f.atoms * f.frames),
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadTrr(benchmark::State& state) { read_file<io::read_trr>(state, &Files::trr); }
void BM_ReadDcd(benchmark::State& state) { read_file<io::read_dcd>(state, &Files::dcd); }

// Args: fcc cells per edge (9: 2,916 atoms; 18: 23,328 atoms), frames.
void sizes(benchmark::internal::Benchmark* b) {
    b->Args({9, 24})->Args({9, 96})->Args({18, 24})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReadTrr)->Apply(sizes);
BENCHMARK(BM_ReadDcd)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    // A fixed threshold keeps glibc from moving it as large blocks are freed, so every read's
    // arrays come fresh from the system, as in a process that reads one trajectory, whichever
    // benchmark ran before.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
