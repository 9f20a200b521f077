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
        const std::vector<std::string> messages = error_messages(e);
        std::string text = fmt::format("Error: {}\n", messages.front());
        for (std::size_t k = 1; k < messages.size(); ++k) text += fmt::format("  caused by: {}\n", messages[k]);
        util::write(util::Stream::err, text);
        return 1;
    }
}

}  // namespace zolt::cli
