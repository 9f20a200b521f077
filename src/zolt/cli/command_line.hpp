#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zolt::cli {

// The notice printed first by both commands and used as their long description.
inline constexpr const char* kProductNotice = "Quenvale Toolkit 0.9.8 - cells and trajectories for polymers and liquids";

// Parses `args` (program name first). Help and version print their text and end the process
// with status 0; an invalid command line prints the parser's message and usage and ends it
// with status 2.
void parse_or_exit(CLI::App& app, const std::vector<std::string>& args);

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
