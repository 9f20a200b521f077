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
        const std::vector<std::string> messages = error_messages(e);
        fmt::print(stderr, "Error: {}\n", messages.front());
        for (std::size_t k = 1; k < messages.size(); ++k) fmt::print(stderr, "  caused by: {}\n", messages[k]);
        return 1;
    }
}

}  // namespace zolt::cli
