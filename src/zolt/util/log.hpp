#pragma once
#include <spdlog/spdlog.h>

namespace zolt::util {

// Installs the console logger: INFO and above, message text only, to the output stream of the
// core's output channel (util/output.hpp).
// Returns false (and changes nothing) when it is already installed.
bool install_console_logger();

// The logger every report goes through; installs the console logger on first use.
spdlog::logger& logger();

}  // namespace zolt::util
