#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zolt/analysis/rdf.hpp"
#include "zolt/cli/command_line.hpp"

namespace zolt::cli {

// What `zolt-analyze` was asked to do.
struct AnalyzeOptions {
    enum class Command { rdf, msd, rg, end_to_end, bond_acf, persistence, density };
    Command command = Command::rdf;
    std::optional<std::uint64_t> threads;
    std::string input;
    std::string query;
    std::optional<std::string> output;
    std::optional<std::string> topology;  // a LAMMPS data or MOL2 file of the trajectory's atoms
    std::optional<std::string> plot;      // a picture of the result (.png, .svg, .pdf)
    double r_max = 10.0;       // rdf
    std::size_t bins = 200;    // rdf
    double distribution_r_max = 0.0;     // end-to-end (0: the first frame's cell diagonal)
    std::size_t distribution_bins = 100; // end-to-end
    std::size_t profile_bins = 100;      // density
    std::size_t max_lag = 0;   // msd, end-to-end, bond-acf
    double dt = 1.0;           // msd, rg, end-to-end, bond-acf
    analysis::RdfExclusion exclusion = analysis::RdfExclusion::none;  // rdf
    bool molecules = false;    // msd: centres of mass of molecules
    std::optional<std::string> distribution;  // end-to-end: file of P(R)
    std::size_t max_separation = 0;           // persistence (0: all)
    int axis = 2;              // density
    bool mass = false;         // density
    bool symmetric = false;    // density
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
