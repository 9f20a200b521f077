// zolt-analyze: hands the process arguments to the analyze command and reports its error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zolt/cli/analyze.hpp"

int main(int argc, char** argv) {
    try {
        zolt::cli::run_analyze_cli(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::fflush(stdout);
        fmt::print(stderr, "Error: {}\n", e.what());
        return 1;
    }
    return 0;
}
