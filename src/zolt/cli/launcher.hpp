#pragma once
#include <string>
#include <vector>

namespace zolt::cli {

// Runs a command with the process's arguments. A failure is written to standard error with
// its causes, one per line, and gives exit status 1.
int launch(void (*command)(const std::vector<std::string>&), int argc, char** argv);

}  // namespace zolt::cli
