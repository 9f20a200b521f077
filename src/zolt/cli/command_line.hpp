#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The parser's classes are only named here; CLI11's header, which is heavy to compile, is
// included by the files that build a command line.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zolt::cli {

// The notice printed first by both commands and used as their long description.
inline constexpr const char* kProductNotice =
    "Quenvale Toolkit " ZOLT_VERSION " - cells and trajectories for polymers and liquids";

// The outcome of reading a command line: options to run, or the text to print and the exit
// status when the parser ends the program (0 for help and version, 2 for a bad command line).
template <typename Options>
struct CommandParse {
    std::optional<Options> options;
    int exit_code = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// Parses `args` (program name first) into `app`. When the parser ends the program, `result`
// gets its text and status and false is returned.
bool parse_command_line(CLI::App& app, const std::vector<std::string>& args, int& exit_code, std::string& out,
                        std::string& err);
template <typename Options>
bool parse_command_line(CLI::App& app, const std::vector<std::string>& args, CommandParse<Options>& result) {
    return parse_command_line(app, args, result.exit_code, result.out, result.err);
}

// Prints a parse's text through the output channel and ends the process with its status.
[[noreturn]] void end_process(int exit_code, const std::string& out, const std::string& err);
template <typename Options>
[[noreturn]] void end_process(const CommandParse<Options>& parse) {
    end_process(parse.exit_code, parse.out, parse.err);
}

// The largest worker count a command accepts.
inline constexpr std::size_t kMaxThreads = 4096;

// Adds "-t,--threads THREADS": a decimal unsigned number (an optional leading "+") of at most
// kMaxThreads; anything else is a command-line error with the number parser's message.
CLI::Option* add_threads_option(CLI::App& app, std::optional<std::uint64_t>& threads, const std::string& help);

// Thread count when no option gives one: ZOLT_NUM_THREADS as an unsigned decimal number, or 4
// when the variable is absent, empty, not valid text or not such a number.
std::size_t default_thread_count();

// Asks for the process-wide pool with `threads` workers (0: one per logical processor, at
// most kMaxThreads); an existing pool is kept as it is.
void request_pool(std::size_t threads);

}  // namespace zolt::cli
