#include "zolt/cli/analyze.hpp"
#include "zolt/cli/command_line.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/selection.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/util/duration.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::cli {
namespace {

constexpr const char* kAbout = "Quenvale Toolkit - Analyzer";
constexpr const char* kNotice =
    "Radial distribution functions and mean squared displacements of LAMMPS and GROMACS trajectories.";
constexpr const char* kThreadsHelp = "Number of threads (default: 4 or ZOLT_NUM_THREADS)";
constexpr const char* kInputHelp = "Input LAMMPS dump or GROMACS gro file";
constexpr const char* kOutputHelp = "Output file (.dat)";

// A cut-off must be a positive finite distance.
const CLI::Validator kPositiveFinite(
    [](std::string& text) -> std::string {
        double value = 0.0;
        if (!CLI::detail::lexical_cast(text, value) || !(value > 0.0) || !std::isfinite(value)) {
            return "must be a positive finite distance";
        }
        return {};
    },
    "");

void build_app(CLI::App& app, AnalyzeOptions& opt, std::string& command) {
    app.description(fmt::format("{}\n{}", kAbout, kNotice));
    app.set_version_flag("-V,--version", "zolt-analyze " ZOLT_VERSION, "Print version");
    app.require_subcommand(1);
    add_threads_option(app, opt.threads, kThreadsHelp);

    const auto common = [&](CLI::App* sub, const char* query_help) {
        sub->fallthrough();
        sub->footer(fmt::format("Global options (before or after the subcommand):\n  -t,--threads THREADS        {}", kThreadsHelp));
        sub->add_option("input", opt.input, kInputHelp)->required()->type_name("INPUT");
        sub->add_option("-q,--query", opt.query, query_help)->required()->type_name("QUERY");
        sub->parse_complete_callback([&command, sub] { command = sub->get_name(); });
    };

    CLI::App* rdf = app.add_subcommand("rdf", "Compute Radial Distribution Function (RDF)");
    common(rdf, "Smart Query (e.g., \"type 1 with type 2\" or \"element O with element H\")");
    rdf->add_option("--rmax", opt.r_max, "Maximum distance for RDF")
        ->type_name("RMAX")
        ->capture_default_str()
        ->check(kPositiveFinite);
    rdf->add_option("--bins", opt.bins, "Number of bins")->type_name("BINS")->capture_default_str();
    rdf->add_option("-o,--output", opt.output, kOutputHelp)->type_name("OUTPUT");

    CLI::App* msd = app.add_subcommand("msd", "Compute Mean Squared Displacement (MSD)");
    common(msd, "Smart Query (e.g., \"type 1\" or \"element C\")");
    msd->add_option("--max-lag", opt.max_lag, "Maximum lag steps (0 for all)")->type_name("MAX_LAG")->capture_default_str();
    msd->add_option("--dt", opt.dt, "Time step in physical units (fs)")->type_name("DT")->capture_default_str();
    msd->add_option("-o,--output", opt.output, kOutputHelp)->type_name("OUTPUT");
}

std::size_t thread_count(const AnalyzeOptions& opt) {
    return opt.threads ? static_cast<std::size_t>(*opt.threads) : default_thread_count();
}

void print(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

// Two columns, "{:.4} {:.4}" per line, as many lines as the shorter column.
std::string two_columns(const char* header, const std::vector<double>& a, const std::vector<double>& b) {
    std::string text = fmt::format("{}\n", header);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "{:.4f} {:.4f}\n", a[i], b[i]);
    return text;
}

util::ProgressMeter meter(const char* label, std::uint64_t total) {
    return util::ProgressMeter(label, total, util::ProgressMeter::stderr_is_terminal());
}

}  // namespace

AnalyzeParse parse_analyze_args(const std::vector<std::string>& args) {
    AnalyzeParse result;
    AnalyzeOptions opt;
    std::string command;
    CLI::App app;
    app.name("zolt-analyze");
    build_app(app, opt, command);

    if (args.size() <= 1) {
        // No arguments at all: the help text, as for a missing subcommand.
        result.err = app.help();
        result.exit_code = 2;
        return result;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        const int code = app.exit(e, out, err);
        result.out = out.str();
        result.err = err.str();
        result.exit_code = code == 0 ? 0 : 2;
        return result;
    }
    opt.command = command == "msd" ? AnalyzeOptions::Command::msd : AnalyzeOptions::Command::rdf;
    result.options = opt;
    return result;
}

void run_analyze(const AnalyzeOptions& opt, std::FILE* out) {
    const std::size_t threads = thread_count(opt);
    request_pool(threads);

    print(out, fmt::format("Reading trajectory: {}...\n", opt.input));
    analysis::LoadedTrajectory trajectory;
    {
        auto progress = meter("Frames read", 0);
        trajectory = analysis::load_trajectory(opt.input, &progress);
    }
    const io::TrajectoryArrays& arrays = trajectory.arrays;
    const analysis::SelectionEngine engine(std::move(trajectory.atoms));
    using Clock = std::chrono::steady_clock;

    if (opt.command == AnalyzeOptions::Command::rdf) {
        const auto [a, b] = engine.select_pair(opt.query);
        analysis::check_selection_bounds(a, arrays.n_atoms);
        analysis::check_selection_bounds(b, arrays.n_atoms);
        print(out, fmt::format("Selected Group A: {} atoms, Group B: {} atoms\n", a.size(), b.size()));
        print(out, fmt::format("Computing RDF (Frames: {}, Threads: {})...\n", arrays.n_frames, threads));
        const auto start = Clock::now();
        analysis::RdfResult result;
        {
            auto progress = meter("Frames analysed", arrays.n_frames);
            result = analysis::compute_rdf_core(arrays, a, b, opt.r_max, opt.bins, &progress);
        }
        print(out, fmt::format("Finished in {}\n", util::format_duration(Clock::now() - start)));
        if (opt.output) {
            util::write_file_atomic(*opt.output, two_columns("# r(A) g(r)", result.r, result.g_r));
            print(out, fmt::format("Saved to {}\n", *opt.output));
        }
        return;
    }

    const analysis::Selection group = engine.select(opt.query);
    analysis::check_selection_bounds(group, arrays.n_atoms);
    print(out, fmt::format("Selected: {} atoms\n", group.size()));
    print(out, fmt::format("Computing MSD (Frames: {}, Threads: {})...\n", arrays.n_frames, threads));
    const auto start = Clock::now();
    analysis::MsdResult result;
    {
        auto progress = meter("Analysing", 0);
        result = analysis::compute_msd_core(arrays, group, opt.max_lag, opt.dt, &progress);
    }
    print(out, fmt::format("Finished in {}\n", util::format_duration(Clock::now() - start)));
    if (opt.output) {
        util::write_file_atomic(*opt.output, two_columns("# time(fs) msd(A^2)", result.time, result.msd));
        print(out, fmt::format("Saved to {}\n", *opt.output));
    }
}

void run_analyze_cli(const std::vector<std::string>& args) {
    const AnalyzeParse parsed = parse_analyze_args(args);
    if (!parsed.options) {
        std::fflush(stdout);
        std::fputs(parsed.out.c_str(), stdout);
        std::fputs(parsed.err.c_str(), stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(parsed.exit_code);
    }
    run_analyze(*parsed.options, stdout);
}

}  // namespace zolt::cli
