/*
 * Implements the trajectory analysis command from argument list to result table. Parsing fills one
 * options record and notes which subcommand was used; running it reads the trajectory, selects
 * atoms by query and hands them to the matching analysis. The radial distribution function takes
 * its own path because it needs two groups, while the other analyses share one function that
 * switches on the command. Each analysis runs inside the same timing wrapper and ends by saving
 * its columns.
 */
#include "zolt/cli/analyze.hpp"
#include "zolt/cli/command_line.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "zolt/analysis/bond_acf.hpp"
#include "zolt/analysis/density_profile.hpp"
#include "zolt/analysis/end_to_end.hpp"
#include "zolt/analysis/molecule_msd.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/persistence_length.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/selection.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/cli/analysis_report.hpp"
#include "zolt/util/duration.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::cli {
namespace {

constexpr const char* kAbout = "Quenvale Toolkit - Analyzer";
constexpr const char* kNotice =
    "Radial distribution functions, mean squared displacements, chain conformations and density profiles of "
    "LAMMPS and GROMACS trajectories.";
constexpr const char* kThreadsHelp = "Number of threads (default: 4 or ZOLT_NUM_THREADS)";
constexpr const char* kInputHelp =
    "Input trajectory: LAMMPS dump (also gzipped), GROMACS .gro (also gzipped), .xtc or .trr, or .dcd";
constexpr const char* kOutputHelp = "Output file (.dat)";

// A cut-off must be a positive finite distance.
const CLI::Validator kPositiveFinite(
    [](std::string& text) -> std::string {
        // Written as !(value > 0.0) so that NaN is refused along with zero and negatives; isfinite
        // then removes infinity. CLI11 takes an empty string as acceptance and any other as the
        // error text.
        double value = 0.0;
        if (!CLI::detail::lexical_cast(text, value) || !(value > 0.0) || !std::isfinite(value)) {
            return "must be a positive finite distance";
        }
        return {};
    },
    "");

// Options are bound by reference and written during parsing, which happens after this function
// returns, so opt and command must outlive the app. Fields that several subcommands bind, such as
// dt and max_lag, share one default, and capture_default_str shows the value the field holds at
// this moment in the help.
void build_app(CLI::App& app, AnalyzeOptions& opt, std::string& command) {
    app.description(fmt::format("{}\n{}", kAbout, kNotice));
    app.set_version_flag("-V,--version", "zolt-analyze " ZOLT_VERSION, "Print version");
    // Exactly one subcommand must be given, which is why a single command string is enough.
    app.require_subcommand(1);
    add_threads_option(app, opt.threads, kThreadsHelp);

    const auto common = [&](CLI::App* sub, const char* query_help) {
        // Lets a subcommand pass options it does not know up to the app, so -t also works after
        // the subcommand name. The footer names that option because it belongs to the app and not
        // to the subcommand.
        sub->fallthrough();
        sub->footer(fmt::format("Global options (before or after the subcommand):\n  -t,--threads THREADS        {}", kThreadsHelp));
        sub->add_option("input", opt.input, kInputHelp)->required()->type_name("INPUT");
        sub->add_option("-q,--query", opt.query, query_help)->required()->type_name("QUERY");
        sub->add_option("--topology", opt.topology,
                        "LAMMPS data file or MOL2 file of the same atoms: molecules, types, masses, elements, bonds")
            ->type_name("FILE");
        // Runs once this subcommand has been parsed, long after the enclosing lambda has returned.
        // The pointer sub is therefore captured by value, while command refers to the caller's
        // string.
        sub->parse_complete_callback([&command, sub] { command = sub->get_name(); });
    };
    const auto frames_and_output = [&](CLI::App* sub) {
        sub->add_option("--start", opt.start, "First frame kept, counted from 0 (default: 0)")->type_name("START");
        sub->add_option("--stop", opt.stop, "Frame at which reading stops, not kept (default: the end)")
            ->type_name("STOP");
        // Zero is refused here because the step is the stride between kept frames and later
        // multiplies the time step.
        sub->add_option("--step", opt.step, "Keep every STEP-th frame from START (default: 1)")
            ->type_name("STEP")
            ->check(CLI::PositiveNumber);
        sub->add_option("-o,--output", opt.output, kOutputHelp)->type_name("OUTPUT");
        sub->add_option("--plot", opt.plot, "Draw the result into a picture (.png, .svg or .pdf; needs matplotlib)")
            ->type_name("PICTURE");
    };
    const auto lags = [&](CLI::App* sub) {
        sub->add_option("--max-lag", opt.max_lag, "Maximum lag steps (0 for all)")->type_name("MAX_LAG")->capture_default_str();
        sub->add_option("--dt", opt.dt, "Time step in physical units (fs)")->type_name("DT")->capture_default_str();
    };

    CLI::App* rdf = app.add_subcommand("rdf", "Compute Radial Distribution Function (RDF)");
    common(rdf, "Smart Query (e.g., \"type 1 with type 2\" or \"element O with element H\")");
    rdf->add_option("--rmax", opt.r_max, "Maximum distance for RDF")
        ->type_name("RMAX")
        ->capture_default_str()
        ->check(kPositiveFinite);
    rdf->add_option("--bins", opt.bins, "Number of bins")->type_name("BINS")->capture_default_str();
    // The accepted names come from the analysis table itself, so an entry added there is accepted
    // here without another edit.
    std::vector<std::string> exclusion_names;
    for (const auto& entry : analysis::kRdfExclusionNames) exclusion_names.emplace_back(entry.first);
    // The dereference relies on the IsMember check: CLI11 validates the text before it calls this
    // function, so only names from the table arrive.
    rdf->add_option_function<std::string>(
           "--exclude", [&opt](const std::string& name) { opt.exclusion = *analysis::rdf_exclusion_from_name(name); },
           "Pairs to leave out: molecule (pairs within one molecule; same-molecule is an older spelling) or none")
        ->type_name("PAIRS")
        ->check(CLI::IsMember(exclusion_names));
    frames_and_output(rdf);

    CLI::App* msd = app.add_subcommand("msd", "Compute Mean Squared Displacement (MSD)");
    common(msd, "Smart Query (e.g., \"type 1\" or \"element C\")");
    lags(msd);
    msd->add_flag("--molecules", opt.molecules, "MSD of the centres of mass of the selected molecules (g3)");
    frames_and_output(msd);

    CLI::App* rg = app.add_subcommand("rg", "Compute the radius of gyration of molecules (Rg)");
    common(rg, "Smart Query (e.g., \"type 1\" or \"resname PE\")");
    rg->add_option("--dt", opt.dt, "Time between frames in physical units (fs)")->type_name("DT")->capture_default_str();
    frames_and_output(rg);

    CLI::App* ete = app.add_subcommand(
        "end-to-end", "End-to-end vectors of chains: autocorrelation <R(t).R(0)>/<R^2> and distribution of |R|");
    common(ete, "Smart Query of the backbone (the first and last selected atom of each molecule are its ends)");
    lags(ete);
    // Bound to fields of its own rather than those of rdf, as zero has a special meaning here and
    // must pass, while the rdf cut-off has to be positive.
    ete->add_option("--rmax", opt.distribution_r_max, "Upper end of the |R| distribution (0: the cell diagonal)")
        ->type_name("RMAX")
        ->capture_default_str();
    ete->add_option("--bins", opt.distribution_bins, "Bins of the |R| distribution")->type_name("BINS")->capture_default_str();
    ete->add_option("--distribution", opt.distribution, "Output file of the |R| distribution (.dat)")->type_name("FILE");
    frames_and_output(ete);

    CLI::App* bond_acf = app.add_subcommand("bond-acf", "Bond orientation autocorrelation P1(t), P2(t)");
    common(bond_acf, "Smart Query of the bonded atoms (bonds of a topology, else consecutive atoms of a molecule)");
    lags(bond_acf);
    frames_and_output(bond_acf);

    CLI::App* persistence = app.add_subcommand("persistence", "Bond correlation <cos theta(s)> along chains and the persistence length");
    common(persistence, "Smart Query of the backbone atoms");
    persistence->add_option("--max-sep", opt.max_separation, "Largest separation in bonds (0 for all)")
        ->type_name("MAX_SEP")
        ->capture_default_str();
    frames_and_output(persistence);

    CLI::App* density = app.add_subcommand("density", "Density profile along a cell axis");
    common(density, "Smart Query (e.g., \"element O\" or \"mol 1:21\")");
    // Maps x to 0, y to 1 and anything else to 2; the IsMember check leaves z as the only other
    // input. The index later picks the axis letter for the table header.
    density->add_option_function<std::string>(
               "--axis", [&opt](const std::string& name) { opt.axis = name == "x" ? 0 : name == "y" ? 1 : 2; },
               "Axis: x, y or z (the cell vectors a, b, c of a tilted cell; default z)")
        ->type_name("AXIS")
        ->check(CLI::IsMember({"x", "y", "z"}));
    density->add_option("--bins", opt.profile_bins, "Number of bins")->type_name("BINS")->capture_default_str()->check(CLI::PositiveNumber);
    density->add_flag("--mass", opt.mass, "Mass density in g/cm^3 (default: number density in 1/A^3)");
    density->add_flag("--symmetric", opt.symmetric, "Fold about the selection's centre (slabs): distance from the centre");
    frames_and_output(density);
}

// An explicit thread option wins; otherwise the shared default applies.
std::size_t thread_count(const AnalyzeOptions& opt) {
    return opt.threads ? static_cast<std::size_t>(*opt.threads) : default_thread_count();
}

}  // namespace

// Yields either filled options or an exit code with text to show. The options are set only on the
// last step, so their presence is what tells the caller that parsing succeeded.
AnalyzeParse parse_analyze_args(const std::vector<std::string>& args) {
    AnalyzeParse result;
    AnalyzeOptions opt;
    std::string command;
    CLI::App app;
    app.name("zolt-analyze");
    build_app(app, opt, command);

    // The first argument is the program name, so a size of one means the user typed nothing else.
    if (args.size() <= 1) {
        // No arguments at all: the help text, as for a missing subcommand.
        result.err = app.help();
        result.exit_code = 2;
        return result;
    }
    if (!parse_command_line(app, args, result)) return result;
    using Command = AnalyzeOptions::Command;
    // The strings must match the names given to add_subcommand. A subcommand absent from this
    // table would leave the command at its default value without an error, so a new one needs an
    // entry here as well as a branch where it is run.
    const std::pair<const char*, Command> names[] = {
        {"rdf", Command::rdf},           {"msd", Command::msd},           {"rg", Command::rg},
        {"end-to-end", Command::end_to_end}, {"bond-acf", Command::bond_acf}, {"persistence", Command::persistence},
        {"density", Command::density}};
    for (const auto& [name, value] : names) {
        if (command == name) opt.command = value;
    }
    result.options = opt;
    return result;
}

namespace {

using Clock = std::chrono::steady_clock;

// Prints "Computing NAME (Frames: F, Threads: T)...", runs `body` with a progress meter and
// prints how long it took.
template <typename Body>
auto timed(const char* name, const Trajectory& trajectory, std::size_t threads, Body&& body) {
    print(fmt::format("Computing {} (Frames: {}, Threads: {})...\n", name, trajectory.n_frames, threads));
    const auto start = Clock::now();
    // The inner lambda limits the life of the progress meter: it is destroyed as soon as the body
    // has returned, before the closing line is printed. The meter starts with a total of 0 because
    // the amount of work is not known here.
    auto result = [&] {
        auto progress = meter("Analysing", 0);
        return body(&progress);
    }();
    print(fmt::format("Finished in {}\n", util::format_duration(Clock::now() - start)));
    return result;
}

void print_group(const analysis::Selection& group, const Trajectory& trajectory) {
    print(fmt::format("Selected: {} atoms\n", group.size()));
    print(fmt::format("Unwrapping: {}\n", continuity_name(trajectory.continuity)));
}

// Resolves the query into two groups and computes their pair distribution. The references a and b
// point into groups, which must stay alive until the computation is done.
void run_rdf(const AnalyzeOptions& opt, const Trajectory& trajectory, const analysis::SelectionEngine& engine,
             std::size_t threads) {
    // Named references, not a structured binding: the lambda below captures them.
    const auto groups = analysis::analysis_group_pair(engine, opt.query, trajectory.n_atoms);
    const analysis::Selection& a = groups.first;
    const analysis::Selection& b = groups.second;
    print(fmt::format("Selected Group A: {} atoms, Group B: {} atoms\n", a.size(), b.size()));
    if (opt.exclusion == analysis::RdfExclusion::same_molecule) print("Leaving out pairs within one molecule\n");
    const auto result = timed("RDF", trajectory, threads, [&](util::ProgressMeter* progress) {
        return analysis::compute_rdf(trajectory, a, b, opt.r_max, opt.bins, opt.exclusion, progress);
    });
    // The table is built from pointers to the result's vectors, so their order here must follow
    // the names in the header. The same holds for the other analyses.
    save(opt.output, opt.plot, columns("# r(A) g(r) n(r)", {&result.r, &result.g_r, &result.n_r}));
}

// Runs the analysis named by the command on one group of atoms. The dt argument is the time
// between kept frames, whereas opt.dt is the value as the user gave it, so the two differ whenever
// frames are skipped.
void run_group_analysis(const AnalyzeOptions& opt, const Trajectory& trajectory, const analysis::Selection& group,
                        std::size_t threads, double dt) {
    using Command = AnalyzeOptions::Command;
    print_group(group, trajectory);
    switch (opt.command) {
        case Command::rg: {
            const auto result = timed("Rg", trajectory, threads, [&](util::ProgressMeter* progress) {
                return analysis::compute_rg(trajectory, group, opt.dt, progress);
            });
            print(fmt::format("Molecules: {}, weighting: {}\n", result.molecules.size(),
                              result.mass_weighted ? "atomic masses" : "equal (elements unknown)"));
            save(opt.output, opt.plot, columns("# time(fs) rg(A) rg2(A^2)", {&result.time, &result.rg, &result.rg2}));
            return;
        }
        case Command::end_to_end: {
            const auto result = timed("end-to-end vectors", trajectory, threads, [&](util::ProgressMeter* progress) {
                return analysis::compute_end_to_end(trajectory, group, opt.max_lag, dt, opt.distribution_r_max,
                                                    opt.distribution_bins, progress);
            });
            print(fmt::format("Mean R^2: {:.4f} A^2\n", result.mean_r2));
            // The distribution goes to its own file and is never drawn, so --plot shows the
            // autocorrelation. Without --distribution this call does nothing.
            save(opt.distribution, std::nullopt, columns("# R(A) P(R)(1/A)", {&result.r, &result.p}));
            save(opt.output, opt.plot, columns("# time(fs) <R(t).R(0)>/<R^2>", {&result.lag_time, &result.acf}));
            return;
        }
        case Command::bond_acf: {
            const auto result = timed("bond autocorrelation", trajectory, threads, [&](util::ProgressMeter* progress) {
                return analysis::compute_bond_acf(trajectory, group, opt.max_lag, dt, progress);
            });
            save(opt.output, opt.plot, columns("# time(fs) P1 P2", {&result.time, &result.p1, &result.p2}));
            return;
        }
        case Command::persistence: {
            // The wrapper passes a meter to every body, so the lambda has to accept one even
            // though this computation takes none.
            const auto result = timed("bond correlation along chains", trajectory, threads,
                                      [&](util::ProgressMeter*) { return analysis::compute_persistence(trajectory, group, opt.max_separation); });
            print(fmt::format("Bond length: {:.4f} A, persistence length: {:.4f} A ({} separations fitted)\n",
                              result.bond_length, result.persistence_length, result.fit_points));
            save(opt.output, opt.plot, columns("# s(bonds) <cos(theta)>", {&result.separation, &result.cos_theta}));
            return;
        }
        case Command::density: {
            // Positional initialisation: the order of these four values must follow the order of
            // the fields in the settings type.
            const analysis::DensityProfileSettings settings{opt.axis, opt.profile_bins, opt.mass, opt.symmetric};
            const auto result = timed("density profile", trajectory, threads, [&](util::ProgressMeter* progress) {
                return analysis::compute_density_profile(trajectory, group, settings, progress);
            });
            // Indexes the string literal, so axis 1 gives y; the axis has to lie between 0 and 2.
            const char axis = "xyz"[opt.axis];
            // A folded profile is labelled as a distance from the centre. For axis z the header
            // starts with "# |z-z0|(A)", otherwise with "# z(A)".
            const std::string position = opt.symmetric ? fmt::format("|{0}-{0}0|", axis) : std::string(1, axis);
            const std::string header =
                fmt::format("# {}(A) {}", position, opt.mass ? "density(g/cm^3)" : "density(1/A^3)");
            save(opt.output, opt.plot, columns(header, {&result.position, &result.density}));
            return;
        }
        // Serves msd, and would also catch any command without a case above. Both computations sit
        // in one conditional expression, so their results need a common type, and the columns
        // below read the same fields from either.
        default: {
            const auto result = timed(opt.molecules ? "centre-of-mass MSD" : "MSD", trajectory, threads,
                                      [&](util::ProgressMeter* progress) {
                return opt.molecules ? analysis::compute_molecule_msd(trajectory, group, opt.max_lag, dt, progress)
                                     : analysis::compute_msd(trajectory, group, opt.max_lag, dt, progress);
            });
            save(opt.output, opt.plot, columns("# time(fs) msd(A^2)", {&result.time, &result.msd}));
            return;
        }
    }
}

}  // namespace

// Carries out one analysis from already parsed options. The thread pool is requested before the
// trajectory is read, and the count announced later is the same number that was requested.
void run_analyze(const AnalyzeOptions& opt) {
    const std::size_t threads = thread_count(opt);
    request_pool(threads);
    const FrameRange range = FrameRange::make(opt.start, opt.stop, opt.step);

    print(fmt::format("Reading trajectory: {}...\n", opt.input));
    if (opt.topology) print(fmt::format("Topology: {}\n", *opt.topology));
    // Declared outside the block so that it survives it, while the meter inside ends with the
    // reading and does not overlap with later messages.
    Trajectory trajectory;
    {
        auto progress = meter("Frames read", 0);
        trajectory = analysis::load_trajectory(opt.input, range, &progress, {}, opt.topology.value_or(""));
    }
    // Queries are resolved against the atoms of the loaded trajectory, so the engine can only be
    // built after loading. The trajectory is declared first and thus outlives it.
    const analysis::SelectionEngine engine(trajectory.atoms);
    // Leaves early because the query has to name two groups here; the lines below treat it as one
    // group.
    if (opt.command == AnalyzeOptions::Command::rdf) {
        run_rdf(opt, trajectory, engine, threads);
        return;
    }
    const analysis::Selection group = analysis::analysis_group(engine, opt.query, trajectory.n_atoms);
    // Kept frames are `step` frames of the file apart.
    run_group_analysis(opt, trajectory, group, threads, opt.dt * static_cast<double>(range.step));
}

// Entry point for the command line: parses, then either ends the process with the parse result or
// runs the analysis.
void run_analyze_cli(const std::vector<std::string>& args) {
    const AnalyzeParse parsed = parse_analyze_args(args);
    // Covers every outcome without options, such as a call without arguments. The dereference
    // below depends on end_process not returning.
    if (!parsed.options) {
        end_process(parsed);
    }
    run_analyze(*parsed.options);
}

}  // namespace zolt::cli
