#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zolt::cli {

// What `zolt-analyze` was asked to do.
struct AnalyzeOptions {
    enum class Command { rdf, msd, rg };
    Command command = Command::rdf;
    std::optional<std::uint64_t> threads;
    std::string input;
    std::string query;
    std::optional<std::string> output;
    double r_max = 10.0;       // rdf
    std::size_t bins = 200;    // rdf
    std::size_t max_lag = 0;   // msd
    double dt = 1.0;           // msd, rg
    bool exclude_same_molecule = false;  // rdf
    std::optional<std::size_t> start, stop, step;  // frames kept, as a Python slice
};

// The outcome of reading the command line: options to run, or the text to print and the exit
// status when the parser ends the program (status 0 for help and version, 2 for a bad command line).
struct AnalyzeParse {
    std::optional<AnalyzeOptions> options;
    int exit_code = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

AnalyzeParse parse_analyze_args(const std::vector<std::string>& args);

// Runs an analysis, printing progress lines to `out`. Throws zolt::Error for every failure
// after the command line (reading, selecting, writing).
void run_analyze(const AnalyzeOptions& options, std::FILE* out = stdout);

// `zolt-analyze`: args[0] is the program name. A bad command line, --help and --version print
// the parser's text and end the process (status 2, 0, 0). Every other failure is thrown as
// zolt::Error to the caller.
void run_analyze_cli(const std::vector<std::string>& args);

}  // namespace zolt::cli
