#pragma once
#include <spdlog/spdlog.h>

namespace zolt::util {

// Installs the console logger: INFO and above to standard output, message text only.
// Returns false (and changes nothing) when it is already installed.
bool install_console_logger();

// The logger every report goes through; installs the console logger on first use.
spdlog::logger& logger();

}  // namespace zolt::util
