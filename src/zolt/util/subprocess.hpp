#pragma once
#include <string>
#include <vector>

namespace zolt::util {

// What a finished program left: its exit status (128 + signal number when a signal ended it)
// and everything it wrote to standard output and standard error, interleaved.
struct ProcessResult {
    int status = 0;
    std::string output;
};

// Runs `argv` (argv[0] is looked up on PATH when it holds no slash) with an argument list,
// never through a shell, and waits for it. Throws zolt::Error when it cannot be started.
ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace zolt::util
