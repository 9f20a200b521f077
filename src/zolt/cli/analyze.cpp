#include "zolt/cli/analyze.hpp"
#include "zolt/cli/command_line.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/selection.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/util/duration.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::cli {
namespace {

constexpr const char* kAbout = "Quenvale Toolkit - Analyzer";
constexpr const char* kNotice =
    "Radial distribution functions, mean squared displacements and radii of gyration of LAMMPS and GROMACS "
    "trajectories.";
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
    const auto frames_and_output = [&](CLI::App* sub) {
        sub->add_option("--start", opt.start, "First frame kept, counted from 0 (default: 0)")->type_name("START");
        sub->add_option("--stop", opt.stop, "Frame at which reading stops, not kept (default: the end)")
            ->type_name("STOP");
        sub->add_option("--step", opt.step, "Keep every STEP-th frame from START (default: 1)")
            ->type_name("STEP")
            ->check(CLI::PositiveNumber);
        sub->add_option("-o,--output", opt.output, kOutputHelp)->type_name("OUTPUT");
    };

    CLI::App* rdf = app.add_subcommand("rdf", "Compute Radial Distribution Function (RDF)");
    common(rdf, "Smart Query (e.g., \"type 1 with type 2\" or \"element O with element H\")");
    rdf->add_option("--rmax", opt.r_max, "Maximum distance for RDF")
        ->type_name("RMAX")
        ->capture_default_str()
        ->check(kPositiveFinite);
    rdf->add_option("--bins", opt.bins, "Number of bins")->type_name("BINS")->capture_default_str();
    std::vector<std::string> exclusion_names;
    for (const auto& entry : analysis::kRdfExclusionNames) exclusion_names.emplace_back(entry.first);
    rdf->add_option_function<std::string>(
           "--exclude", [&opt](const std::string& name) { opt.exclusion = *analysis::rdf_exclusion_from_name(name); },
           "Pairs to leave out: molecule (pairs within one molecule; same-molecule is an older spelling) or none")
        ->type_name("PAIRS")
        ->check(CLI::IsMember(exclusion_names));
    frames_and_output(rdf);

    CLI::App* msd = app.add_subcommand("msd", "Compute Mean Squared Displacement (MSD)");
    common(msd, "Smart Query (e.g., \"type 1\" or \"element C\")");
    msd->add_option("--max-lag", opt.max_lag, "Maximum lag steps (0 for all)")->type_name("MAX_LAG")->capture_default_str();
    msd->add_option("--dt", opt.dt, "Time step in physical units (fs)")->type_name("DT")->capture_default_str();
    frames_and_output(msd);

    CLI::App* rg = app.add_subcommand("rg", "Compute the radius of gyration of molecules (Rg)");
    common(rg, "Smart Query (e.g., \"type 1\" or \"resname PE\")");
    rg->add_option("--dt", opt.dt, "Time between frames in physical units (fs)")->type_name("DT")->capture_default_str();
    frames_and_output(rg);
}

std::size_t thread_count(const AnalyzeOptions& opt) {
    return opt.threads ? static_cast<std::size_t>(*opt.threads) : default_thread_count();
}

void print(const std::string& text) { util::write(util::Stream::out, text); }

// Columns of "{:.4}" values separated by one space, as many lines as the shortest column.
std::string columns(const char* header, std::initializer_list<const std::vector<double>*> values) {
    std::string text = fmt::format("{}\n", header);
    std::size_t n = values.size() > 0 ? (*values.begin())->size() : 0;
    for (const auto* v : values) n = std::min(n, v->size());
    for (std::size_t i = 0; i < n; ++i) {
        const char* separator = "";
        for (const auto* v : values) {
            fmt::format_to(std::back_inserter(text), "{}{:.4f}", separator, (*v)[i]);
            separator = " ";
        }
        text += '\n';
    }
    return text;
}

void save(const std::optional<std::string>& path, const std::string& text) {
    if (!path) return;
    util::write_file_atomic(*path, text);
    print(fmt::format("Saved to {}\n", *path));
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
    if (!parse_command_line(app, args, result)) return result;
    opt.command = command == "msd"  ? AnalyzeOptions::Command::msd
                  : command == "rg" ? AnalyzeOptions::Command::rg
                                    : AnalyzeOptions::Command::rdf;
    result.options = opt;
    return result;
}

void run_analyze(const AnalyzeOptions& opt) {
    const std::size_t threads = thread_count(opt);
    request_pool(threads);
    const FrameRange range = FrameRange::make(opt.start, opt.stop, opt.step);

    print(fmt::format("Reading trajectory: {}...\n", opt.input));
    Trajectory trajectory;
    {
        auto progress = meter("Frames read", 0);
        trajectory = analysis::load_trajectory(opt.input, range, &progress);
    }
    const analysis::SelectionEngine engine(trajectory.atoms);
    using Clock = std::chrono::steady_clock;
    const auto finished = [&](Clock::time_point start) {
        print(fmt::format("Finished in {}\n", util::format_duration(Clock::now() - start)));
    };

    if (opt.command == AnalyzeOptions::Command::rdf) {
        const auto [a, b] = analysis::analysis_group_pair(engine, opt.query, trajectory.n_atoms);
        const analysis::RdfExclusion exclusion = opt.exclusion;
        print(fmt::format("Selected Group A: {} atoms, Group B: {} atoms\n", a.size(), b.size()));
        if (exclusion == analysis::RdfExclusion::same_molecule) print("Leaving out pairs within one molecule\n");
        print(fmt::format("Computing RDF (Frames: {}, Threads: {})...\n", trajectory.n_frames, threads));
        const auto start = Clock::now();
        analysis::RdfResult result;
        {
            auto progress = meter("Frames analysed", trajectory.n_frames);
            result = analysis::compute_rdf(trajectory, a, b, opt.r_max, opt.bins, exclusion, &progress);
        }
        finished(start);
        save(opt.output, columns("# r(A) g(r)", {&result.r, &result.g_r}));
        return;
    }

    const analysis::Selection group = analysis::analysis_group(engine, opt.query, trajectory.n_atoms);
    if (opt.command == AnalyzeOptions::Command::rg) {
        print(fmt::format("Selected: {} atoms\n", group.size()));
        print(fmt::format("Unwrapping: {}\n", continuity_name(trajectory.continuity)));
        print(fmt::format("Computing Rg (Frames: {}, Threads: {})...\n", trajectory.n_frames, threads));
        const auto start = Clock::now();
        analysis::RgResult result;
        {
            auto progress = meter("Frames analysed", trajectory.n_frames);
            result = analysis::compute_rg(trajectory, group, opt.dt, &progress);
        }
        print(fmt::format("Molecules: {}, weighting: {}\n", result.molecules.size(),
                               result.mass_weighted ? "atomic masses" : "equal (elements unknown)"));
        finished(start);
        save(opt.output, columns("# time(fs) rg(A) rg2(A^2)", {&result.time, &result.rg, &result.rg2}));
        return;
    }

    print(fmt::format("Selected: {} atoms\n", group.size()));
    print(fmt::format("Unwrapping: {}\n", continuity_name(trajectory.continuity)));
    print(fmt::format("Computing MSD (Frames: {}, Threads: {})...\n", trajectory.n_frames, threads));
    const auto start = Clock::now();
    analysis::MsdResult result;
    {
        auto progress = meter("Analysing", 0);
        // Kept frames are `step` frames of the file apart.
        result = analysis::compute_msd(trajectory, group, opt.max_lag, opt.dt * static_cast<double>(range.step),
                                            &progress);
    }
    finished(start);
    save(opt.output, columns("# time(fs) msd(A^2)", {&result.time, &result.msd}));
}

void run_analyze_cli(const std::vector<std::string>& args) {
    const AnalyzeParse parsed = parse_analyze_args(args);
    if (!parsed.options) {
        end_process(parsed);
    }
    run_analyze(*parsed.options);
}

}  // namespace zolt::cli
