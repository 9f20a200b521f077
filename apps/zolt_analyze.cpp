// zolt-analyze: hands the command line to the analyze command and reports its failure.
#include "zolt/cli/analyze.hpp"
#include "zolt/cli/launcher.hpp"

int main(int argc, char** argv) { return zolt::cli::launch(zolt::cli::run_analyze_cli, argc, argv); }
