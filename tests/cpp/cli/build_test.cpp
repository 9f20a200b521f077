/*
 * Drives the zolt-build command inside the test process and checks its printed text, error
 * messages, exit statuses and output files. Most tests write a recipe into a temporary folder,
 * pass its path to `run`, and compare the returned error and captured output with exact text, so a
 * change of wording in the command shows up here. The fixture supplies that folder with a molecule
 * file in it, and restores the working directory and thread variable afterwards, since both belong
 * to the whole process. Command lines that end the process are run as death tests, and one test
 * goes through the launcher to see how an error becomes a status.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "zolt/cli/build.hpp"
#include "zolt/cli/launcher.hpp"
#include "zolt/engines/gromacs_writer.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

using namespace zolt;
namespace fs = std::filesystem;

namespace {

// Expected as the very first output, ahead of the command header; the tests that compare whole
// outputs prepend it, so it must match the printed text byte for byte, newline included.
constexpr const char* kNotice = "Quenvale Toolkit 0.9.8 - cells and trajectories for polymers and liquids\n";

// Two waters, a sodium ion, ethyl acetate from a file beside the recipe and two syndiotactic
// C6H14 chains: 6 + 1 + 14 + 2 x 20 = 61 atoms and 4 + 0 + 13 + 2 x 19 = 55 bonds.
constexpr const char* kMixture = R"(system:
  density: 0.8
  cell_shape: [15, 15, 15]
components:
  - name: SOL
    role: molecule
    input: {smiles: O}
    count: 2
  - name: NA
    role: ion
    input: {smiles: "[Na+]"}
  - name: EA
    role: molecule
    input: {file: mono.mol2, smiles: "this SMILES is ignored"}
  - name: PE
    role: polymer
    input: {smiles: "*CC*"}
    polymer_params: {degree: 3, n_chains: 2, tacticity: syndiotactic}
)";

// One molecule read from FILE into a 15 Å cube.
std::string file_recipe(const std::string& file) {
    // Doubled braces are fmt escapes for the literal braces of YAML flow maps; the single pair
    // inside the quotes takes the path.
    return fmt::format("system: {{density: 1.0, cell_shape: [15, 15, 15]}}\n"
                       "components:\n  - {{name: EA, role: molecule, input: {{file: \"{}\"}}}}\n",
                       file);
}

// Runs the command; returns its error message ("" on success) and what it printed.
std::pair<std::string, std::string> run(std::vector<std::string> args) {
    // The command expects the program name in front, as in argv, so callers pass just the options.
    args.insert(args.begin(), "zolt-build");
    testing::internal::CaptureStdout();
    std::string message;
    try {
        // Only zolt's Error is turned into a message. When the command ends the process itself, as
        // for a bad option, this call does not return, which is why such cases need EXPECT_EXIT.
        cli::run_build_cli(args);
    } catch (const Error& e) {
        message = e.what();
    }
    // The capture is read after the catch, so text printed before a failure is returned along with
    // the message. Tests use this to see how far the command got.
    return {message, testing::internal::GetCapturedStdout()};
}

// Gives each test its own folder holding data/mono.mol2, a copy of the ethyl acetate test file.
// Tests may change the working directory and ZOLT_NUM_THREADS, because TearDown puts the first
// back and clears the second.
class BuildCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the caller's shell would change the "Threads: 4" line that tests
        // expect by default.
        unsetenv("ZOLT_NUM_THREADS");
        cwd_ = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep tests running in parallel processes out of each
        // other's folders; a leftover folder of the same name is deleted first, so the file lists
        // start from a known state.
        dir_ = fs::temp_directory_path() / fmt::format("zolt_build_{}_{}", info->name(), getpid());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        fs::copy_file(fs::path(ZOLT_TEST_DATA) / "ethyl_acetate.mol2", dir_ / "data" / "mono.mol2");
    }
    void TearDown() override {
        // Leave the folder before deleting it, as a test may have made it, or a folder below it,
        // the working directory.
        fs::current_path(cwd_);
        fs::remove_all(dir_);
        unsetenv("ZOLT_NUM_THREADS");
    }

    // Writes or overwrites a file below the test folder and returns its full path. The parent
    // folder must exist already. The temporary stream closes at the end of its statement, so the
    // text is on disk before the path is returned.
    std::string write(const std::string& relative, const std::string& text) const {
        std::ofstream(dir_ / relative) << text;
        return (dir_ / relative).string();
    }

    // Lists folders as well as files, relative to the test folder. Sorting is needed because
    // directory iteration has no specified order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) names.push_back(fs::relative(entry.path(), dir_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path cwd_, dir_;
};

// Compares the entire output, so the order of the steps is fixed too: summary, templates,
// optimization, chain growth, placement. EA has both a file and a SMILES, and the expected loading
// line shows that the file wins. For *CC* the atoms count from 0, so the stars are 0 and 3
// (leaving) and the carbons 1 and 2 (head and tail).
TEST_F(BuildCommand, PrintsNoticeHeaderSummaryAndProgressAndWritesNothing) {
    const std::string recipe = write("data/r.yaml", kMixture);
    const auto [message, out] = run({"-r", recipe});
    EXPECT_EQ(message, "");
    EXPECT_EQ(out, std::string(kNotice) + "--- zolt-build ---\n"
                       "Threads: 4\n"
                       "Reading recipe from \"" + recipe + "\"\n"
                       "\n"
                       "System Summary:\n"
                       "  Target Density: 0.8 g/cm^3\n"
                       "  Cell Shape: [15.00, 15.00, 15.00] A\n"
                       "Components:\n"
                       "  - [Molecule] SOL: count=2\n"
                       "  - [Ion] NA: count=1\n"
                       "  - [Molecule] EA: count=1\n"
                       "  - [Polymer] PE: degree=3, n_chains=2, tacticity=Syndiotactic\n"
                       "\n"
                       "Generating template from SMILES for SOL: O\n"
                       "Generating template from SMILES for NA: [Na+]\n"
                       "Loading template for EA: \"" + (dir_ / "data" / "mono.mol2").string() + "\"\n"
                       "Generating template from SMILES for PE: *CC*\n"
                       "  Resolved polymer indices for PE: head=1, tail=2, h_leaving=Some(0), t_leaving=Some(3)\n"
                       "\n"
                       "Building system...\n"
                       "Optimizing template for SOL...\n"
                       "Optimizing template for NA...\n"
                       "Optimizing template for EA...\n"
                       "Optimizing template for PE...\n"
                       "Growing 2 chain(s) of 3 x PE...\n"
                       "Starting molecule placement...\n"
                       "Finished placement (Total 61 atoms).\n"
                       "System built successfully.\n"
                       "  Atoms: 61\n"
                       "  Bonds: 55\n");
    // Without -o the cell is built and then dropped: the folder still holds just what the test put
    // there.
    EXPECT_EQ(files(), (std::vector<std::string>{"data", "data/mono.mol2", "data/r.yaml"}));
}

TEST_F(BuildCommand, SummaryDefaultsAndDensitySizing) {
    // No cell shape: no shape line, the cell comes from the density; no count means 1, no
    // tacticity means isotactic, and given indices are not resolved again.
    const std::string recipe = write("r.yaml", R"(system: {density: 1.0}
components:
  - {name: W, role: molecule, input: {smiles: O}}
  - name: PE
    role: polymer
    input: {smiles: "*CC*"}
    polymer_params: {degree: 2, n_chains: 1, head_index: 1, tail_index: 2, head_leaving_index: 0, tail_leaving_index: 3}
)");
    const auto [message, out] = run({"-r", recipe});
    EXPECT_EQ(message, "");
    // The density line is followed directly by "Components:", which proves that no shape line was
    // printed in between.
    EXPECT_NE(out.find("  Target Density: 1 g/cm^3\nComponents:\n  - [Molecule] W: count=1\n"
                       "  - [Polymer] PE: degree=2, n_chains=1, tacticity=Isotactic\n\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Resolved"), std::string::npos);
    // Water gives 3 atoms and 2 bonds, the two-unit chain 14 atoms and 13 bonds: 17 and 15 in
    // total.
    EXPECT_NE(out.find("  Atoms: 17\n  Bonds: 15\n"), std::string::npos);  // H2O + C4H10
}

// The -t option beats ZOLT_NUM_THREADS, which beats the default of 4. An environment value that is
// empty, malformed, negative or too large falls back to 4 without an error, whereas the same kind
// of value after -t ends the command, as the death tests below show. Zero is accepted from the
// option and printed as it is.
TEST_F(BuildCommand, ThreadCount) {
    struct Case {
        const char* env;  // nullptr: unset
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, {}, "Threads: 4\n"},
        {"8", {}, "Threads: 8\n"},
        {"+6", {}, "Threads: 6\n"},
        {"abc", {}, "Threads: 4\n"},
        {"", {}, "Threads: 4\n"},
        {"-3", {}, "Threads: 4\n"},
        {"5000", {}, "Threads: 4\n"},  // above the 4096 a command accepts
        {"8", {"-t", "2"}, "Threads: 2\n"},
        {nullptr, {"--threads", "010"}, "Threads: 10\n"},  // decimal, not octal
        {nullptr, {"-t", "+3"}, "Threads: 3\n"},
        {nullptr, {"-t", "0"}, "Threads: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " env " + (c.env ? c.env : "unset"));
        // Each case sets or clears the variable itself, so the value of the case before it cannot
        // leak in.
        if (c.env) setenv("ZOLT_NUM_THREADS", c.env, 1);
        else unsetenv("ZOLT_NUM_THREADS");
        // The recipe does not exist: the command stops right after the header.
        std::vector<std::string> args{"-r", (dir_ / "missing.yaml").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto [message, out] = run(args);
        // Equality rather than a search: the header comes out before the recipe is opened, and
        // nothing follows once the read has failed.
        EXPECT_EQ(out, fmt::format("{}--- zolt-build ---\n{}Reading recipe from \"{}\"\n", kNotice, c.line,
                                   (dir_ / "missing.yaml").string()));
        EXPECT_EQ(message, fmt::format("Failed to read recipe file: \"{}\"", (dir_ / "missing.yaml").string()));
    }
}

// Needs no fixture, since r.yaml is never read: a missing recipe would raise an Error that `run`
// catches, and EXPECT_EXIT would then fail because the process did not exit.
TEST(BuildCommandLine, InvalidCommandLinesEndWithStatusTwo) {
    // The threadsafe style starts the test binary afresh for each death test instead of carrying
    // on from a fork, which matters once threads may exist in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::vector<std::string> args;
        const char* stderr_pattern;
    };
    // 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer can hold, so it fails
    // as a number; 5000 parses but breaks the 4096 limit. The patterns are regular expressions,
    // hence the escaped braces in the last one.
    const Case cases[] = {
        {{}, "--recipe is required"},
        {{"-r", "r.yaml", "-t", "-1"}, "invalid digit found in string"},
        {{"-r", "r.yaml", "-t", "2.5"}, "invalid digit found in string"},
        {{"-r", "r.yaml", "-t", "18446744073709551616"}, "number too large to fit in target type"},
        {{"-r", "r.yaml", "-t", "5000"}, "at most 4096 threads"},
        {{"-r", "r.yaml", "--unknown"}, "unknown"},
        {{"-r", "r.yaml", "--force-field", "charmm"}, "charmm not in \\{uff,gaff2\\}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EXIT(run(c.args), testing::ExitedWithCode(2), c.stderr_pattern);
    }
    // Help and version requests also end the process, but with status 0. The empty pattern matches
    // whatever is on standard error.
    EXPECT_EXIT(run({"--help"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run({"-V"}), testing::ExitedWithCode(0), "");
}

// A bad target must fail before the costly build, so each case also checks that "Building system"
// was not printed and that no file or folder appeared. The suffix is what follows the last dot,
// compared with case: "out.mol2.bak" counts as "bak" and "MOL2" is refused. A name that merely
// starts with a dot, such as ".mol2", has no suffix.
TEST_F(BuildCommand, OutputTargetIsCheckedBeforeBuilding) {
    const std::string recipe = write("data/r.yaml", file_recipe("mono.mol2"));
    // Used as a format string at run time, so each use needs fmt::runtime to get past fmt's
    // compile-time check.
    const std::string unsupported = "Unsupported output format: {}. Use .mol2, .data, .pdb, .gro or .top";
    const std::string missing_folder = (dir_ / "missing" / "out.mol2").string();
    // The parent here is the recipe, a regular file, which gives a different system error from a
    // parent that does not exist.
    const std::string file_as_folder = (dir_ / "data" / "r.yaml" / "out.mol2").string();
    for (const auto& [target, message] : std::vector<std::pair<std::string, std::string>>{
             {(dir_ / "out.xyz").string(), fmt::format(fmt::runtime(unsupported), "xyz")},
             {(dir_ / "OUT.MOL2").string(), fmt::format(fmt::runtime(unsupported), "MOL2")},
             {(dir_ / "out").string(), fmt::format(fmt::runtime(unsupported), "")},
             {(dir_ / "out.mol2.bak").string(), fmt::format(fmt::runtime(unsupported), "bak")},
             {(dir_ / ".mol2").string(), fmt::format(fmt::runtime(unsupported), "")},
             {"", fmt::format(fmt::runtime(unsupported), "")},
             {(dir_ / "out.top").string(), engines::gromacs_refusal("UFF").what()},  // a UFF recipe
             {missing_folder, "No such file or directory (os error 2)"},
             {file_as_folder, "Not a directory (os error 20)"}}) {
        SCOPED_TRACE(target);
        const auto [error, out] = run({"-r", recipe, "-o", target});
        EXPECT_EQ(error, message);
        EXPECT_EQ(out.find("Building system"), std::string::npos) << out;
        EXPECT_EQ(files(), (std::vector<std::string>{"data", "data/mono.mol2", "data/r.yaml"}));
    }
}

TEST_F(BuildCommand, RelaxesAndReplacesTheOutputFile) {
    const std::string recipe = write("data/r.yaml", file_recipe("mono.mol2"));
    // The file exists beforehand, so the parse below succeeds only if the old text was replaced.
    const std::string output = write("cell.mol2", "old content");
    const auto [message, out] = run({"-r", recipe, "--relax", "-o", output});
    EXPECT_EQ(message, "");
    const std::string tail = "  Bonds: 13\nRelaxing system (Default parameters)...\n";
    ASSERT_NE(out.find(tail), std::string::npos) << out;
    // The 12 is the fixed part of the line: 10 characters for the words up to the opening quote,
    // then the closing quote and the newline. Cutting that much from the end proves that this is
    // the last line printed.
    EXPECT_EQ(out.substr(out.size() - output.size() - 12), "Saved to \"" + output + "\"\n");
    const System cell = io::parse_mol2_as_system(util::read_text_file(output));
    EXPECT_EQ(cell.atoms.size(), 14u);
    EXPECT_EQ(cell.bonds.size(), 13u);
    EXPECT_TRUE(cell.cell.isApprox(Eigen::Matrix3d(Eigen::Vector3d::Constant(15).asDiagonal()), 1e-6));
}

// --force-field gaff2 types the cell with AmberTools, relaxes it in GAFF2 and writes GAFF2 types
// and charges; the option overrides the recipe's choice.
TEST_F(BuildCommand, BuildsAndRelaxesInGaff2) {
    // Keeps the cache inside the test folder, so TearDown deletes it and the user's own cache is
    // neither read nor changed. The variable is cleared right after each run because the fixture
    // does not handle it.
    setenv("ZOLT_CACHE_DIR", (dir_ / "cache").c_str(), 1);
    const std::string recipe = write("data/r.yaml", "system: {density: 1.0, cell_shape: [15, 15, 15], force_field: uff, "
                                                    "charges: gasteiger}\ncomponents:\n"
                                                    "  - {name: EA, role: molecule, input: {file: mono.mol2}}\n");
    const std::string output = (dir_ / "cell.mol2").string();
    const auto [message, out] = run({"-r", recipe, "--force-field", "gaff2", "--relax", "-o", output});
    unsetenv("ZOLT_CACHE_DIR");
    EXPECT_EQ(message, "");
    // The charge method still comes from the recipe; the option replaces just the force field.
    EXPECT_NE(out.find("Typing molecules in GAFF2 (gasteiger charges)...\n"), std::string::npos) << out;
    const System cell = io::parse_mol2_as_system(util::read_text_file(output));
    // Ethyl acetate: c3 c o os c3 c3 and eight hydrogens, neutral.
    std::vector<std::string> heavy;
    double charge = 0.0;
    for (const Atom& a : cell.atoms) {
        if (a.element != "H") heavy.push_back(a.atom_type);
        charge += a.charge;
    }
    // Sorted so that the comparison does not depend on the atom order in the file.
    std::sort(heavy.begin(), heavy.end());
    EXPECT_EQ(heavy, (std::vector<std::string>{"c", "c3", "c3", "c3", "o", "os"}));
    // The tolerance leaves room for rounding in the written charges, which are summed over all 14
    // atoms.
    EXPECT_NEAR(charge, 0.0, 1e-4);

    // The same cell for GROMACS: topology, coordinates and the two run settings.
    setenv("ZOLT_CACHE_DIR", (dir_ / "cache").c_str(), 1);
    const auto [top_message, top_out] = run({"-r", recipe, "--force-field", "gaff2", "-o", (dir_ / "cell.top").string()});
    unsetenv("ZOLT_CACHE_DIR");
    EXPECT_EQ(top_message, "");
    std::string saved;
    // One .top target produces four files, and their lines must close the output in this order.
    for (const char* name : {"cell.top", "cell.gro", "cell.nvt.mdp", "cell.npt.mdp"}) {
        saved += "Saved to \"" + (dir_ / name).string() + "\"\n";
    }
    EXPECT_TRUE(top_out.ends_with(saved)) << top_out;
    EXPECT_TRUE(util::read_text_file((dir_ / "cell.top").string()).ends_with("[ molecules ]\n; name  count\nEA 1\n"));
}

TEST_F(BuildCommand, OutputSuffixChoosesTheWriter) {
    const std::string recipe = write("data/r.yaml", file_recipe("mono.mol2"));
    struct Case {
        const char* output;
        std::vector<std::string> written;
        const char* first_line;
    };
    const Case cases[] = {
        {"cell.data", {"cell.data", "cell.in.init", "cell.in.settings", "cell.in.production", "cell.in"}, "LAMMPS data file"},
        {"cell.pdb", {"cell.pdb"}, "CRYST1   15.000   15.000   15.000  90.00  90.00  90.00"},
        {"cell.gro", {"cell.gro"}, "Cell written by zolt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const auto [message, out] = run({"-r", recipe, "--relax", "-o", (dir_ / c.output).string()});
        EXPECT_EQ(message, "");
        std::string saved;
        for (const std::string& name : c.written) saved += "Saved to \"" + (dir_ / name).string() + "\"\n";
        EXPECT_EQ(out.substr(out.size() - saved.size()), saved);
        const std::string text = util::read_text_file((dir_ / c.written[0]).string());
        EXPECT_NE(text.substr(0, text.find('\n')).find(c.first_line), std::string::npos) << text;  // after a set, if any
    }
    // These scripts come from the first case; the folder is not emptied between cases, so they can
    // still be read here.
    const std::string init = util::read_text_file((dir_ / "cell.in.init").string());
    // LAMMPS scales the interactions of atoms one, two and three bonds apart by these three
    // factors, first for Lennard-Jones and then for Coulomb.
    EXPECT_NE(init.find("special_bonds lj 0.0 0.1 0.5 coul 0.0 1.0 1.0\n"), std::string::npos);
    const std::string input = util::read_text_file((dir_ / "cell.in").string());
    const std::size_t init_line = input.find("include cell.in.init\n"), read = input.find("read_data ${data}\n"),
                      settings = input.find("include cell.in.settings\n"),
                      production = input.find("include cell.in.production\n");
    // LAMMPS runs a script from top to bottom, so the order matters. A missing line gives npos,
    // the largest value, which breaks the next comparison; just the last position needs its own
    // check.
    EXPECT_TRUE(init_line < read && read < settings && settings < production && production != std::string::npos);
    EXPECT_NE(input.find("variable minimize index 0\n"), std::string::npos);  // relaxed by --relax
}

// A relative template path is joined to the folder part of the recipe argument as typed, without
// tidying: "./data/r.yaml" gives "./data/mono.mol2", and plain "r.yaml" gives "mono.mol2". An
// absolute path is used unchanged.
TEST_F(BuildCommand, TemplateFilesAreFoundBesideTheRecipe) {
    const std::string absolute = (dir_ / "data" / "mono.mol2").string();
    // Holds no template, so a lookup in the working directory would fail for the cases that start
    // here.
    fs::create_directories(dir_ / "other");
    struct Case {
        const char* cwd;  // below the test folder
        const char* recipe_arg;
        std::string file;
        std::string loaded;
    };
    const Case cases[] = {
        {"", "data/r.yaml", "mono.mol2", "data/mono.mol2"},
        {"data", "r.yaml", "mono.mol2", "mono.mol2"},
        {"", "./data/r.yaml", "mono.mol2", "./data/mono.mol2"},
        {"other", "../data/r.yaml", "mono.mol2", "../data/mono.mol2"},
        {"other", "../data/r.yaml", absolute, absolute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cwd) + " " + c.recipe_arg + " " + c.file);
        // Rewritten for each case, after the previous one may have changed directory; this works
        // because the test folder's path is absolute.
        write("data/r.yaml", file_recipe(c.file));
        fs::current_path(dir_ / c.cwd);
        const auto [message, out] = run({"-r", c.recipe_arg});
        EXPECT_EQ(message, "");
        EXPECT_NE(out.find("Loading template for EA: \"" + c.loaded + "\"\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  Atoms: 14\n"), std::string::npos);
    }
}

TEST_F(BuildCommand, PolymerWithoutParamsStopsInTheSummary) {
    const std::string recipe = write("r.yaml", R"(system: {density: 1.0}
components:
  - {name: W, role: molecule, input: {smiles: O}, count: 2}
  - {name: PE, role: polymer, input: {smiles: "*CC*"}}
  - {name: X, role: ion, input: {smiles: "[Na+]"}}
)");
    const auto [message, out] = run({"-r", recipe});
    EXPECT_EQ(message, "Component 'PE' is marked as 'polymer' but missing required 'polymer_params' key in YAML.");
    // The summary is printed while the components are checked: W is listed, PE stops the command,
    // and X after it is never reached. Comparing to the end of the output shows that nothing else
    // followed.
    EXPECT_EQ(out.substr(out.find("Components:")), "Components:\n  - [Molecule] W: count=2\n");
}

TEST_F(BuildCommand, ComponentWithoutInputFailsForLackOfTemplate) {
    const std::string recipe = write("r.yaml", "system: {density: 1.0}\ncomponents:\n  - {name: W, role: molecule, input: {}}\n");
    EXPECT_EQ(run({"-r", recipe}).first, "No template for W");
}

// Uses the real entry path in place of `run`, which would catch the Error itself. The launcher has
// to turn it into a return value and a message, without ending the process.
TEST_F(BuildCommand, LauncherReportsAFailureOnStandardErrorWithStatusOne) {
    const std::string missing = (dir_ / "missing.yaml").string();
    std::vector<std::string> args{"zolt-build", "-r", missing};
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which must therefore stay unchanged until the
    // launch is over.
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = cli::launch(cli::run_build_cli, static_cast<int>(argv.size()), argv.data());
    // Ends the capture; the text is dropped because this test is about standard error.
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // It leaves open the wording of the cause, which follows the prefix.
    EXPECT_EQ(err.rfind("Error: Failed to read recipe file: \"" + missing + "\"\n  caused by: ", 0), 0u) << err;
}

}  // namespace
