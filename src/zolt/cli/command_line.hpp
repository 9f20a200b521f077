#pragma once
#include <cstddef>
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

// Thread count when no option gives one: ZOLT_NUM_THREADS as an unsigned decimal number, or 4
// when the variable is absent, empty, not valid text or not such a number.
std::size_t default_thread_count();

// Asks for the process-wide pool with `threads` workers (0: one per logical processor); an
// existing pool is kept as it is.
void request_pool(std::size_t threads);

}  // namespace zolt::cli
