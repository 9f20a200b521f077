/*
 * Runs the analyze and build commands inside the test process and compares their exit status and
 * error text with what a user should see. A fixture gives each test a scratch folder for recipes
 * and for paths that must not exist, and launch() turns an argument list into a captured run. The
 * tests are tables of cases: file errors, query errors and recipe mistakes. Standard error is
 * matched in full, while standard output is only searched for fragments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "../io/temp_file.hpp"
#include "zolt/cli/analyze.hpp"
#include "zolt/cli/build.hpp"
#include "zolt/cli/launcher.hpp"

using namespace zolt;
namespace fs = std::filesystem;

namespace {

// Result of one run: the value cli::launch returned and the text of the two streams, kept apart so
// that a test can tell a warning on standard output from an error.
struct Launched {
    int status;
    std::string out, err;
};

// Runs a command as its launcher does and collects what it printed.
Launched launch(void (*command)(const std::vector<std::string>&), std::vector<std::string> args) {
    // The pointers lead into the strings of args, which is taken by value so that they are
    // writable and outlive the call.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = cli::launch(command, static_cast<int>(argv.size()), argv.data());
    // Fetching the text also ends the capture, so both streams must be fetched before the next
    // launch can start capturing again.
    std::string out = testing::internal::GetCapturedStdout();
    return {status, std::move(out), testing::internal::GetCapturedStderr()};
}

class CommandErrors : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id keep tests that run in parallel processes out of each other's
        // folder. An earlier process may have had the same id, hence the removal before creation.
        dir_ = fs::temp_directory_path() / fmt::format("zolt_errors_{}_{}", info->name(), getpid());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a command opens the file. An existing file of that name is overwritten.
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    // Only forms the path and creates nothing, which is how the tests name missing files.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(CommandErrors, FileErrorsNameThePath) {
    const std::string dump = test::data_file("lj_small_wrapped.dump");
    const std::string one_water = "system: {density: 1, cell_shape: [10, 10, 10]}\ncomponents:\n"
                                  "  - {name: W, role: molecule, input: {smiles: O}}\n";
    // A valid recipe, so that the missing output folder is the only thing left to fail.
    const std::string recipe = write("r.yaml", one_water);
    // The recipe gives a bare file name, yet the expected error has it inside dir_: the name is
    // resolved against the recipe's folder, not the working directory.
    const std::string with_file = write("f.yaml", "system: {density: 1, cell_shape: [10, 10, 10]}\ncomponents:\n"
                                                  "  - {name: EA, role: molecule, input: {file: gone.mol2}}\n");
    struct Case {
        const char* what;
        void (*command)(const std::vector<std::string>&);
        std::vector<std::string> args;
        std::string err;
    };
    // Start of the message where the system error comes first and the path follows as its cause.
    // The missing recipe differs: its own message leads and the system error moves down to a
    // cause.
    const std::string enoent = "Error: No such file or directory (os error 2)\n  caused by: ";
    const Case cases[] = {
        {"missing dump", cli::run_analyze_cli, {"zolt-analyze", "rdf", path("traj.dump"), "-q", "type 1"},
         enoent + "while reading \"" + path("traj.dump") + "\"\n"},
        {"missing .gro", cli::run_analyze_cli, {"zolt-analyze", "msd", path("traj.gro"), "-q", "type 1"},
         enoent + "while reading \"" + path("traj.gro") + "\"\n"},
        {"a folder given as dump", cli::run_analyze_cli, {"zolt-analyze", "msd", dir_.string(), "-q", "type 1"},
         "Error: Is a directory (os error 21)\n  caused by: while reading \"" + dir_.string() + "\"\n"},
        {"analysis output in a missing folder", cli::run_analyze_cli,
         {"zolt-analyze", "rdf", dump, "-q", "type 1", "-o", path("no/rdf.dat")},
         enoent + "while writing \"" + path("no/rdf.dat") + "\"\n"},
        {"missing file component", cli::run_build_cli, {"zolt-build", "-r", with_file},
         enoent + "while reading \"" + path("gone.mol2") + "\"\n"},
        {"build output in a missing folder", cli::run_build_cli,
         {"zolt-build", "-r", recipe, "-o", path("no/cell.mol2")},
         enoent + "while writing \"" + path("no/cell.mol2") + "\"\n"},
        {"missing recipe", cli::run_build_cli, {"zolt-build", "-r", path("gone.yaml")},
         "Error: Failed to read recipe file: \"" + path("gone.yaml") + "\"\n  caused by: No such file or directory "
         "(os error 2)\n  caused by: while reading \"" + path("gone.yaml") + "\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Launched r = launch(c.command, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err) << r.out;
    }
    // The two cases that write below "no" must fail without creating that folder.
    EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(CommandErrors, QueryErrorsNameTheWordAndItsColumn) {
    const std::string dump = test::data_file("lj_small_wrapped.dump");
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Columns count from 1 in the query as typed, leading blanks included: in "  index 0 to x" two
    // blanks, "index", "0" and "to" with their spaces fill 13 columns, so "x" is at 14. A word
    // lacking its operand is itself the one named. With 256 atoms the valid indices are 0 to 255,
    // so 0:1000 first fails at 256.
    const Case cases[] = {
        {{"rdf", dump, "-q", "type one"},
         "Error: invalid digit found in string\n  caused by: query word \"one\" at column 6\n"},
        {{"rdf", dump, "-q", "type 1 with type"}, "Error: Missing type ID\n  caused by: query word \"type\" at column 13\n"},
        {{"msd", dump, "-q", "  index 0 to x"},
         "Error: invalid digit found in string\n  caused by: query word \"x\" at column 14\n"},
        {{"msd", dump, "-q", "not type 1 and not"},
         "Error: Missing query after \"not\"\n  caused by: query word \"not\" at column 16\n"},
        {{"msd", dump, "-q", "index 0:1000"},
         "Error: Index 256 is out of bounds for system with 256 atoms\n  caused by: query word \"0:1000\" at column 7\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"zolt-analyze"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Launched r = launch(cli::run_analyze_cli, args);
        EXPECT_EQ(r.status, 1);
        // Element 3 is the query text, after the subcommand, the dump and "-q", and it identifies
        // the failing case.
        EXPECT_EQ(r.err, c.err) << c.args[3];
    }
}

TEST_F(CommandErrors, RecipeMistakesAreWarnedOrRefusedBeforeBuilding) {
    struct Case {
        const char* what;
        std::string recipe;
        std::string printed;  // a line the command prints
        std::string err;      // "" when the build succeeds
        // Text of a later stage that must be absent from the output, showing how early the refusal
        // came; "" skips the check.
        const char* not_reached;
    };
    const std::string water = "  - {name: W, role: molecule, input: {smiles: O}}\n";
    // The unknown key only warns, on standard output, and the build succeeds; "cout" is on the
    // sixth line of its recipe. The 30,000 digits overflow a double to infinity, which the same
    // density limit refuses. Densities are refused before any template is generated, attachment
    // points after generation but before optimization.
    const Case cases[] = {
        {"misspelled count",
         "system: {density: 1}\ncomponents:\n  - name: W\n    role: molecule\n    input: {smiles: O}\n    cout: 3\n",
         "Reading recipe from \"" + path("r.yaml") + "\"\nWarning: unknown key `cout` in component W at line 6 (did "
         "you mean `count`?)\n\nSystem Summary:\n",
         "", ""},
        {"density beyond any molecular cell", "system: {density: 50}\ncomponents:\n" + water,
         "  Target Density: 50 g/cm^3\n",
         "Error: Target density 50 g/cm^3 is above the limit of 5 g/cm^3: no molecular cell is that dense (check the "
         "value and its unit)\n",
         "Generating template"},
        {"a run of digits as density", "system: {density: " + std::string(30000, '1') + "}\ncomponents:\n" + water,
         "  Target Density: inf g/cm^3\n",
         "Error: Target density inf g/cm^3 is above the limit of 5 g/cm^3: no molecular cell is that dense (check the "
         "value and its unit)\n",
         "Generating template"},
        {"attachment points in a molecule",
         "system: {density: 1}\ncomponents:\n  - {name: PE, role: molecule, input: {smiles: '*CC*'}}\n",
         "Generating template from SMILES for PE: *CC*\n",
         "Error: Component 'PE' has 2 attachment point(s) (element R) in its template but its role is molecule; "
         "attachment points are only for polymer components\n",
         "Optimizing template"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same r.yaml, the name that the first case expects in the
        // output.
        const Launched r = launch(cli::run_build_cli, {"zolt-build", "-r", write("r.yaml", c.recipe)});
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
        // The guard is needed because an empty string is found at position 0 of any text, which
        // would fail the comparison with npos.
        if (*c.not_reached) EXPECT_EQ(r.out.find(c.not_reached), std::string::npos) << r.out;
    }
}

}  // namespace
