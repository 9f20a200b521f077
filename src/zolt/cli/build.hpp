#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zolt/assembly/recipe.hpp"
#include "zolt/cli/command_line.hpp"

namespace zolt::cli {

// What `zolt-build` was asked to do.
struct BuildOptions {
    std::string recipe_path;
    std::optional<std::string> output;
    bool relax = false;
    std::optional<std::uint64_t> threads;
    std::optional<assembly::Packing> packing;  // the recipe's when absent
    std::optional<std::uint64_t> seed;         // the recipe's when absent
    std::optional<std::string> force_field;   // "uff" or "gaff2"; the recipe's when absent
};

using BuildParse = CommandParse<BuildOptions>;

BuildParse parse_build_args(const std::vector<std::string>& args);

// Reads the recipe, builds the cell, optionally relaxes it and writes MOL2, printing progress
// through the output channel (util/output.hpp). Failures are thrown as zolt::Error and nothing
// is written.
void run_build(const BuildOptions& options);

// zolt-build: `args` is the whole command line, program name first. A bad command line, --help
// and --version print the parser's text and end the process (status 2, 0, 0).
void run_build_cli(const std::vector<std::string>& args);

}  // namespace zolt::cli
