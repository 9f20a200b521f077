#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zolt/analysis/rdf.hpp"
#include "zolt/cli/command_line.hpp"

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
    analysis::RdfExclusion exclusion = analysis::RdfExclusion::none;  // rdf
    std::optional<std::size_t> start, stop, step;  // frames kept, as a Python slice
};

using AnalyzeParse = CommandParse<AnalyzeOptions>;

AnalyzeParse parse_analyze_args(const std::vector<std::string>& args);

// Runs an analysis, printing progress lines to the output channel (util/output.hpp). Throws zolt::Error for every failure
// after the command line (reading, selecting, writing).
void run_analyze(const AnalyzeOptions& options);

// `zolt-analyze`: args[0] is the program name. A bad command line, --help and --version print
// the parser's text and end the process (status 2, 0, 0). Every other failure is thrown as
// zolt::Error to the caller.
void run_analyze_cli(const std::vector<std::string>& args);

}  // namespace zolt::cli
