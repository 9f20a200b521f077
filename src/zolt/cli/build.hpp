#pragma once
#include <string>
#include <vector>

namespace zolt::cli {

// zolt-build: reads a recipe, builds the cell, optionally relaxes it and writes MOL2.
// `args` is the whole command line, program name first. Progress goes to standard output;
// failures are thrown as zolt::Error and nothing is written.
void run_build_cli(const std::vector<std::string>& args);

}  // namespace zolt::cli
