/*
 * Serves as the body of a program's main: copies the arguments into strings, runs the command and
 * turns a thrown std::exception into an error line and status 1.
 */
#include "zolt/cli/launcher.hpp"

#include <exception>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/output.hpp"

namespace zolt::cli {

int launch(void (*command)(const std::vector<std::string>&), int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        command(args);
        return 0;
    } catch (const std::exception& e) {
        util::write(util::Stream::err, fmt::format("Error: {}\n", error_text(e)));
        return 1;
    }
}

}  // namespace zolt::cli
