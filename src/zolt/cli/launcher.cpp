#include "zolt/cli/launcher.hpp"

#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::cli {

int launch(void (*command)(const std::vector<std::string>&), int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        command(args);
        return 0;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        fmt::print(stderr, "Error: {}\n", error_text(e));
        return 1;
    }
}

}  // namespace zolt::cli
