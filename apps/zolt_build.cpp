// zolt-build: hands the command line to the build command and reports its failure.

#include "zolt/cli/build.hpp"
#include "zolt/cli/launcher.hpp"

int main(int argc, char** argv) { return zolt::cli::launch(zolt::cli::run_build_cli, argc, argv); }
