/*
 * Drives the zolt-analyze command inside the test process: argument lists go through the parser,
 * and accepted options go on to the analysis while a sink collects what it prints. The parser
 * tests look at the resulting options, or at the exit code and texts of a refusal. The command
 * tests compare the printed progress lines and the tables written through -o, which they read back
 * and delete at their end. Because the thread count appears in the printed lines, the fixture
 * clears ZOLT_NUM_THREADS before its tests start.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <fmt/format.h>

#include "../io/temp_file.hpp"
#include "../util/captured_output.hpp"
#include "zolt/cli/analyze.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/text.hpp"

using namespace zolt;
using cli::AnalyzeOptions;

namespace {

// Puts the program name in front, as in argv, so the test cases list just what a user types after
// it. The vector is taken by value, so the insertion leaves the caller's list as it was; the
// table-driven tests reuse theirs for labels.
cli::AnalyzeParse parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zolt-analyze");
    return cli::parse_analyze_args(args);
}

// Runs the command with the given arguments; returns what it printed to standard output.
std::string run(std::vector<std::string> args) {
    const auto parsed = parse(std::move(args));
    // An empty optional must not be dereferenced below. Throwing here makes the test fail with the
    // parser's own text as the reason.
    if (!parsed.options) throw std::runtime_error("command line refused: " + parsed.err);
    // Ownership is shared with the sink, so the collected text can still be read here while the
    // sink is in place.
    const auto out = std::make_shared<test::CapturedOutput>();
    util::ScopedOutputSink capture(out);
    cli::run_analyze(*parsed.options);
    return out->text[0];
}

// The same, for a command expected to fail: its message and what it printed first.
std::pair<std::string, std::string> run_failing(std::vector<std::string> args) {
    const auto parsed = parse(std::move(args));
    const auto out = std::make_shared<test::CapturedOutput>();
    util::ScopedOutputSink capture(out);
    // This text stays if the command returns normally, so a failure that does not happen shows up
    // as a wrong message. Exceptions other than Error are not caught and fail the test themselves.
    std::string message = "no error";
    try {
        cli::run_analyze(*parsed.options);
    } catch (const Error& e) {
        message = e.what();
    }
    // The output is read after the exception was caught, which lets a test count the progress
    // lines that came before the failure.
    return {message, out->text[0]};
}

// A .gro file of 5 frames, one oxygen moving 0.1 nm along x per frame.
std::string five_frame_gro() {
    std::string text;
    for (int f = 0; f < 5; ++f) {
        // A frame is a title, the atom count, fixed-width atom lines and a box line. Positions are
        // in nm with three decimals: frame 3 puts the oxygen at x = 0.300, which is 3 Å. The
        // largest total move, 0.4 nm, stays well below half the 2 nm box, so the jump rule has no
        // crossing to undo.
        text += fmt::format("frame {}\n    2\n{:>5}{:<5}{:>5}{:>5}{:>8.3f}{:>8.3f}{:>8.3f}\n", f, 1, "SOL", "OW", 1, 0.1 * f, 1.0, 1.0);
        // The hydrogen stays put and is not matched by "element O", hence the single selected atom
        // in the MSD test.
        text += fmt::format("{:>5}{:<5}{:>5}{:>5}{:>8.3f}{:>8.3f}{:>8.3f}\n   2.0 2.0 2.0\n", 1, "SOL", "HW1", 2, 0.5, 0.5, 0.5);
    }
    return text;
}

// The elapsed time differs from run to run, so it is replaced before whole outputs are compared:
// "Finished in 12.3ms" becomes "Finished in T".
std::string masked_duration(std::string text) {
    return std::regex_replace(text, std::regex("Finished in [0-9.]+(s|ms|µs|ns)"), "Finished in T");
}

class AnalyzeCommand : public ::testing::Test {
protected:
    // A value inherited from the shell would change the "Threads:" part of the output; the .gro
    // test, which passes no -t, expects 4.
    void SetUp() override { unsetenv("ZOLT_NUM_THREADS"); }
    // The running test's name becomes part of the file name, so two tests that both ask for
    // "rdf.dat" get different files. It has to be called while a test is running, since
    // current_test_info() is null otherwise.
    std::filesystem::path out_path(const char* name) const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::temp_directory_path() / (std::string("zolt_") + info->name() + "_" + name);
    }
};

}  // namespace

TEST(AnalyzeArgs, OptionsAndDefaults) {
    // Leaves out the optional arguments to show their defaults. Output and threads stay unset
    // rather than taking a value, so the run can tell "not given" from a number.
    const auto rdf = parse({"rdf", "traj.dump", "-q", "type 1 with type 2"});
    ASSERT_TRUE(rdf.options);
    EXPECT_EQ(rdf.options->command, AnalyzeOptions::Command::rdf);
    EXPECT_EQ(rdf.options->input, "traj.dump");
    EXPECT_EQ(rdf.options->query, "type 1 with type 2");
    EXPECT_EQ(rdf.options->r_max, 10.0);
    EXPECT_EQ(rdf.options->bins, 200u);
    EXPECT_FALSE(rdf.options->output);
    EXPECT_FALSE(rdf.options->threads);

    const auto msd = parse({"msd", "a.gro", "--query", "element O", "--max-lag", "2", "--dt", "2.5", "-o", "m.dat"});
    ASSERT_TRUE(msd.options);
    EXPECT_EQ(msd.options->command, AnalyzeOptions::Command::msd);
    EXPECT_EQ(msd.options->max_lag, 2u);
    EXPECT_EQ(msd.options->dt, 2.5);
    EXPECT_EQ(msd.options->output, "m.dat");

    // The thread option is global: before or after the subcommand.
    for (const auto& args : {std::vector<std::string>{"-t", "8", "rdf", "x", "-q", "type 1"},
                             std::vector<std::string>{"rdf", "x", "-q", "type 1", "--threads", "8"}}) {
        const auto p = parse(args);
        ASSERT_TRUE(p.options) << p.err;
        EXPECT_EQ(p.options->threads, 8u);
    }
}

TEST(AnalyzeArgs, HelpVersionAndBadCommandLines) {
    // Help and version requests end with 0 and refusals with 2, including a call with no
    // arguments. The values 0 and nan read as numbers but are refused as distances. Options belong
    // to their subcommand: --bins is fine for rdf and refused for msd.
    const struct { std::vector<std::string> args; int code; const char* out; const char* err; } cases[] = {
        {{}, 2, "", "Usage: zolt-analyze [OPTIONS] SUBCOMMAND"},
        {{"--help"}, 0, "Quenvale Toolkit - Analyzer", ""},
        {{"rdf", "--help"}, 0, "--rmax RMAX=10", ""},
        {{"msd", "-h"}, 0, "Maximum lag steps (0 for all)", ""},
        {{"-V"}, 0, "zolt-analyze 0.9.8", ""},
        {{"--version"}, 0, "zolt-analyze 0.9.8", ""},
        {{"rdf", "traj.dump"}, 2, "", "--query is required"},
        {{"rdf", "-q", "type 1"}, 2, "", "input is required"},
        {{"-t", "2"}, 2, "", "A subcommand is required"},
        {{"rdf", "x", "-q", "t", "--bins", "abc"}, 2, "", "--bins"},
        {{"rdf", "x", "-q", "t", "--rmax", "0"}, 2, "", "--rmax: must be a positive finite distance"},
        {{"rdf", "x", "-q", "t", "--rmax", "nan"}, 2, "", "--rmax"},
        {{"msd", "x", "-q", "t", "--dt", "fast"}, 2, "", "--dt"},
        {{"msd", "x", "-q", "t", "--bins", "3"}, 2, "", "--bins"},
        {{"bogus"}, 2, "", "A subcommand is required"},
    };
    // The expected texts are searched for as parts of the output, so the rest of the usage text
    // can change without touching this table.
    for (const auto& c : cases) {
        const auto p = parse(c.args);
        const std::string what = fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_FALSE(p.options) << what;
        EXPECT_EQ(p.exit_code, c.code) << what;
        EXPECT_NE(p.out.find(c.out), std::string::npos) << what << "\n" << p.out;
        EXPECT_NE(p.err.find(c.err), std::string::npos) << what << "\n" << p.err;
    }
}

// EXPECT_EXIT runs the call in a child process, so run_analyze_cli may end its process without
// stopping the test program. The message pattern is matched against the child's standard error.
TEST(AnalyzeArgs, TheProcessEndsWithTheParsersStatus) {
    EXPECT_EXIT(cli::run_analyze_cli({"zolt-analyze", "rdf", "traj.dump"}), ::testing::ExitedWithCode(2),
                "--query is required");
    EXPECT_EXIT(cli::run_analyze_cli({"zolt-analyze", "msd", "--help"}), ::testing::ExitedWithCode(0), "");
}

TEST_F(AnalyzeCommand, RdfPrintsProgressAndWritesGAndTheCoordinationNumber) {
    const auto out = out_path("rdf.dat");
    const std::string input = test::data_file("lj_small_wrapped.dump");
    // Passing -t 2 fixes the thread count that the third printed line reports.
    const std::string printed =
        run({"rdf", input, "-q", "type 1 with type 2", "-o", out.string(), "-t", "2"});
    EXPECT_EQ(masked_duration(printed), fmt::format("Reading trajectory: {}...\n"
                                                    "Selected Group A: 192 atoms, Group B: 64 atoms\n"
                                                    "Computing RDF (Frames: 6, Threads: 2)...\n"
                                                    "Finished in T\n"
                                                    "Saved to {}\n",
                                                    input, out.string()));
    const std::string written = util::read_text_file(out.string());
    const auto lines = util::split_lines(written);
    // A header and the default 200 bins. Their width is 10 / 200 = 0.05 and r is the bin centre,
    // so the rows run from 0.025 to 199.5 * 0.05 = 9.975, the two values checked below.
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(lines[0], "# r(A) g(r) n(r)");
    EXPECT_EQ(lines[1], "0.0250 0.0000 0.0000");  // closer than any two atoms come
    // The last row is checked by its form: g(r) must be below 2, while n(r), a running count, may
    // have several digits before the point.
    EXPECT_TRUE(std::regex_match(std::string(lines[200]), std::regex("9\\.9750 [01]\\.[0-9]{4} [0-9]+\\.[0-9]{4}")));
    std::filesystem::remove(out);
}

TEST_F(AnalyzeCommand, MsdOfAGroFileWithTimeStep) {
    const test::TempFile gro(five_frame_gro(), ".gro");
    const auto out = out_path("msd.dat");
    // Five frames give lags 0 to 4, and --dt 2 turns them into times 0, 2, 4, 6 and 8 fs.
    const std::string printed = run({"msd", gro.path(), "-q", "element O", "--dt", "2", "-o", out.string()});
    EXPECT_EQ(masked_duration(printed), fmt::format("Reading trajectory: {}...\n"
                                                    "Selected: 1 atoms\n"
                                                    "Unwrapping: jump rule\n"
                                                    "Computing MSD (Frames: 5, Threads: 4)...\n"
                                                    "Finished in T\n"
                                                    "Saved to {}\n",
                                                    gro.path(), out.string()));
    // 1 Å per frame: msd = a².
    EXPECT_EQ(util::read_text_file(out.string()),
              "# time(fs) msd(A^2)\n0.0000 0.0000\n2.0000 1.0000\n4.0000 4.0000\n6.0000 9.0000\n8.0000 16.0000\n");
    // Without --dt the frames are 1 fs apart. The largest lag is included, so --max-lag 2 gives
    // three rows: 0, 1 and 2. The same file is written over, so the comparison also shows that no
    // old rows remain.
    run({"msd", gro.path(), "-q", "element O", "--max-lag", "2", "-o", out.string()});
    EXPECT_EQ(util::read_text_file(out.string()), "# time(fs) msd(A^2)\n0.0000 0.0000\n1.0000 1.0000\n2.0000 4.0000\n");
    std::filesystem::remove(out);
}

TEST_F(AnalyzeCommand, WithoutOutputNothingIsWrittenAndThreadsFollowTheEnvironment) {
    // A number in the environment sets the thread count; text that is not a number, such as "abc",
    // falls back to 4 instead of failing the run.
    const struct { const char* env; const char* threads; } cases[] = {{"3", "3"}, {"abc", "4"}, {"", "4"}};
    for (const auto& c : cases) {
        // The last argument makes setenv replace the value left by the previous round.
        setenv("ZOLT_NUM_THREADS", c.env, 1);
        const std::string printed = run({"msd", test::data_file("lj_small_unwrapped.dump"), "-q", "type 2"});
        const auto lines = util::split_lines(printed);
        // Reading, selection, unwrapping, computing and finishing. A "Saved to" line would be the
        // sixth.
        ASSERT_EQ(lines.size(), 5u) << printed;
        EXPECT_EQ(lines[2], "Unwrapping: none (unwrapped coordinates)");
        EXPECT_EQ(lines[3], fmt::format("Computing MSD (Frames: 6, Threads: {})...", c.threads)) << c.env;
    }
    // The environment belongs to the whole process, so the variable would otherwise reach tests
    // outside this fixture.
    unsetenv("ZOLT_NUM_THREADS");
}

TEST_F(AnalyzeCommand, FailuresAreReturnedAfterWhatWasPrinted) {
    const std::string dump = test::data_file("lj_small_wrapped.dump");
    // The line count tells how far the run came. One line means it stopped after announcing the
    // file; the unwritable output path gives four because the file is opened after the
    // computation. Indices count from 0, so with 256 atoms 255 is accepted and 256 is the one
    // named. The dump has frames 0 to 5, so --start 6 leaves none.
    const struct { std::vector<std::string> args; const char* message; int lines_printed; } cases[] = {
        {{"rdf", dump, "-q", "type"}, "Missing type ID", 1},
        {{"rdf", dump, "-q", "index 0 300 with type 1"}, "Index 300 is out of bounds for system with 256 atoms", 1},
        {{"msd", dump, "-q", "index 255 256"}, "Index 256 is out of bounds for system with 256 atoms", 1},
        {{"rdf", "/nonexistent/traj.dump", "-q", "type 1"}, "No such file or directory (os error 2)", 1},
        {{"rdf", "/nonexistent/traj.xyz", "-q", "type 1"}, "No such file or directory (os error 2)", 1},
        {{"rdf", dump, "-q", "type 1", "-o", "/nonexistent/dir/rdf.dat"}, "No such file or directory (os error 2)", 4},
        // A query that selects nothing is an error that quotes it.
        {{"msd", dump, "-q", "elment C"}, "The query \"elment C\" selects no atoms", 1},
        {{"rdf", dump, "-q", "type 1 with type 9"}, "The second group of the query \"type 1 with type 9\" selects no atoms", 1},
        {{"rg", dump, "-q", "type 1"}, "The radius of gyration needs molecule ids (a \"mol\" column in a LAMMPS dump, "
                                       "residue numbers in a .gro file, or a topology)", 4},
        {{"rdf", dump, "-q", "type 1", "--exclude", "same-molecule"}, "Leaving out same-molecule pairs needs molecule ids "
                                       "(a \"mol\" column in a LAMMPS dump, residue numbers in a .gro file, or a topology)", 4},
        {{"msd", dump, "-q", "type 1", "--start", "6"}, "No frames found in LAMMPS dump file", 1},
    };
    for (const auto& c : cases) {
        const auto [message, printed] = run_failing(c.args);
        EXPECT_EQ(message, c.message) << printed;
        EXPECT_EQ(util::split_lines(printed).size(), static_cast<std::size_t>(c.lines_printed)) << printed;
    }
}

TEST_F(AnalyzeCommand, FrameRangesMatchTheFramesTheyKeep) {
    // MSD of frames 1, 3, 5 against the same frames written as a dump of their own: equal rows,
    // with times two frames (2 dt) apart.
    const std::string dump = test::data_file("lj_small_unwrapped.dump");
    const std::string text = util::read_text_file(dump);
    std::string kept;
    std::size_t frame = 0;
    // Cuts the dump at its frame headers. Searching from at + 1 keeps the current header from
    // being found again; the last frame has no successor, so it takes the rest of the text and
    // ends the loop.
    for (std::size_t at = text.find("ITEM: TIMESTEP"); at != std::string::npos; ++frame) {
        const std::size_t next = text.find("ITEM: TIMESTEP", at + 1);
        // Odd frames are the ones that --start 1 --step 2 keeps: 1, 3 and 5.
        if (frame % 2 == 1) kept += text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
    }
    const test::TempFile sliced(kept, ".dump");
    const auto out = out_path("msd.dat");
    // Frames two apart at 0.5 fs are 1.0 fs apart, which is why the sliced dump is run with --dt
    // 1.0. The comparison of the full text covers the time column too.
    run({"msd", dump, "-q", "type 1", "--start", "1", "--step", "2", "--dt", "0.5", "-o", out.string()});
    const std::string by_range = util::read_text_file(out.string());
    run({"msd", sliced.path(), "-q", "type 1", "--dt", "1.0", "-o", out.string()});
    EXPECT_EQ(by_range, util::read_text_file(out.string()));
    // Three frames give lags 0, 1 and 2, plus the header.
    EXPECT_EQ(util::split_lines(by_range).size(), 4u);
    run({"rdf", dump, "-q", "type 1", "--stop", "3", "-o", out.string()});
    std::filesystem::remove(out);
}

TEST_F(AnalyzeCommand, ExclusionSpellingsAndTheirEffect) {
    // Bonded chain neighbours sit just under 1 apart. "same-molecule" is the older spelling of
    // "molecule", "none" is the default.
    const std::string dump = test::example_file("chains_unsorted.dump");
    const auto out = out_path("rdf.dat");
    // The calls share one output file, so the table is read back before the next call replaces it.
    const auto rdf_with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"rdf", dump, "-q", "not type 0", "--rmax", "3", "--bins", "6", "-o", out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string printed = run(args);
        const bool announced = printed.find("Leaving out pairs within one molecule") != std::string::npos;
        return std::pair{util::read_text_file(out.string()), announced};
    };
    const auto [plain, plain_announced] = rdf_with({});
    const auto [none, none_announced] = rdf_with({"--exclude", "none"});
    const auto [molecule, molecule_announced] = rdf_with({"--exclude", "molecule"});
    const auto [older, older_announced] = rdf_with({"--exclude", "same-molecule"});
    EXPECT_EQ(none, plain);
    EXPECT_EQ(older, molecule);
    EXPECT_NE(molecule, plain);
    EXPECT_FALSE(plain_announced || none_announced);
    EXPECT_TRUE(molecule_announced && older_announced);
    // The bin at 0.75 (lj units) holds the bonded pairs: with them about 2.8, without a few
    // close non-bonded contacts.
    const auto g_at = [](const std::string& table) {
        const std::string row(util::split_lines(table)[2]);
        // Starts after the first space, at g(r); stod stops at the next space, so n(r) is ignored.
        return std::stod(row.substr(row.find(' ') + 1));
    };
    EXPECT_GT(g_at(plain), 2.0);
    // A relative bound: with a plain value of 2.8, the remaining contacts must stay below 0.28.
    EXPECT_LT(g_at(molecule), 0.1 * g_at(plain));
    std::filesystem::remove(out);
}

TEST_F(AnalyzeCommand, RgOfTheChainSample) {
    const std::string dump = test::example_file("chains_unsorted.dump");
    const auto out = out_path("rg.dat");
    // Of the 11 frames, --step 5 keeps 0, 5 and 10, which gives the three rows below the header.
    // Their times come from the position in the file, not from the count of kept frames.
    const std::string printed = run({"rg", dump, "-q", "not type 0", "--dt", "1", "--step", "5", "-o", out.string()});
    const auto lines = util::split_lines(printed);
    ASSERT_EQ(lines.size(), 7u) << printed;
    EXPECT_EQ(lines[1], "Selected: 200 atoms");
    EXPECT_EQ(lines[2], "Unwrapping: image flags");
    EXPECT_EQ(lines[5], "Molecules: 20, weighting: equal (elements unknown)");
    const std::string written = util::read_text_file(out.string());
    const auto rows = util::split_lines(written);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "# time(fs) rg(A) rg2(A^2)");
    EXPECT_TRUE(rows[2].starts_with("5.0000 ")) << rows[2];  // frame 5 of the file
    std::filesystem::remove(out);
}

TEST_F(AnalyzeCommand, ChainAnalysesOfTheChainSampleWithItsDataFile) {
    // The chains run: 20 chains of 10 beads, frames 1.0 time unit apart (the dump's lj units).
    const std::string dump = test::example_file("chains_unsorted.dump");
    const std::string data = test::example_file("chains.data");
    const auto out = out_path("chains.dat");
    const auto distribution = out_path("distribution.dat");
    // The row counts follow from the sample. Its 11 frames give 11 lags, and --max-lag 4 gives
    // lags 0 to 4. A chain of 10 beads has 9 bonds, so bond separations run from 0 to 8. The
    // density has as many rows as bins, 100 when --bins is left out.
    const struct { std::vector<std::string> args; const char* header; std::size_t rows; } cases[] = {
        {{"end-to-end", dump, "-q", "mol 1:21", "--distribution", distribution.string()}, "# time(fs) <R(t).R(0)>/<R^2>", 11},
        {{"bond-acf", dump, "-q", "all", "--max-lag", "4"}, "# time(fs) P1 P2", 5},
        {{"persistence", dump, "-q", "mol 1 to 20"}, "# s(bonds) <cos(theta)>", 9},
        {{"density", dump, "-q", "type 2", "--axis", "x", "--bins", "6"}, "# x(A) density(1/A^3)", 6},
        {{"density", dump, "-q", "type 2", "--symmetric", "--mass"}, "# |z-z0|(A) density(g/cm^3)", 100},
        {{"msd", dump, "-q", "type 1", "--molecules"}, "# time(fs) msd(A^2)", 11},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The query is at index 3 because the cases start with the command, the dump and -q; a new
        // case must keep that order.
        if (args[3] == "all") args[3] = "not type 0";
        for (const std::string& extra : {std::string("--topology"), data, std::string("-o"), out.string()}) args.push_back(extra);
        const std::string printed = run(args);
        EXPECT_NE(printed.find("Topology: " + data), std::string::npos) << printed;
        const std::string written = util::read_text_file(out.string());
        const auto rows = util::split_lines(written);
        ASSERT_EQ(rows.size(), c.rows + 1) << args[0];
        EXPECT_EQ(rows[0], c.header) << args[0];
    }
    // The ACF starts at 1; the distribution is a density over |R| that integrates to 1.
    const std::string table = util::read_text_file(distribution.string());
    const auto rows = util::split_lines(table);
    EXPECT_EQ(rows[0], "# R(A) P(R)(1/A)");
    double integral = 0.0, dr = 0.0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::string row(rows[k]);
        const double r = std::stod(row.substr(0, row.find(' ')));
        // The first row is the centre of the bin that starts at 0, half a bin width out, so
        // doubling it gives the width. A first R of 0.05 would mean bins of 0.1.
        if (k == 1) dr = 2 * r;
        integral += std::stod(row.substr(row.find(' ') + 1)) * dr;
    }
    EXPECT_NEAR(integral, 1.0, 0.01);  // four decimals per row
    std::filesystem::remove(out);
    std::filesystem::remove(distribution);
}

TEST_F(AnalyzeCommand, TopologyThatDoesNotFitIsRefused) {
    const test::TempFile gro(five_frame_gro(), ".gro");
    // The .gro frames hold 2 atoms and the data file 200, so the two cannot describe the same
    // system. The check stops at the word "trajectory" and leaves the rest of the message open.
    const auto [message, printed] =
        run_failing({"msd", gro.path(), "-q", "element O", "--topology", test::example_file("chains.data")});
    EXPECT_NE(message.find("holds 200 atoms, but the trajectory"), std::string::npos) << message;
}
