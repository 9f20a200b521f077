#pragma once
// Starting the programs of our field (antechamber, sqm, parmchk2, lmp, ...) as child processes:
// an argument list (never a shell), a working folder, a time limit and the captured output.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zolt::util {

struct ProgramRun {
    std::string program;                 // a path, or a name looked up on PATH
    std::vector<std::string> arguments;  // without the program itself
    std::string working_folder;          // empty: the current folder
    std::chrono::seconds time_limit{600};
};

struct ProgramResult {
    int exit_status = 0;  // the exit code
    std::string output;   // standard output and standard error, interleaved as written
};

// The full path of an executable `name` in the folders of PATH (or `name` itself when it holds a
// slash and is executable); nothing when it is not found.
std::optional<std::string> find_program(const std::string& name);

// Runs the program to its end and returns its exit code and output. Throws zolt::Error when it
// cannot be started, when it is ended by a signal, or when it outlives its time limit; the
// message names the program and ends with the last lines it wrote.
//
// The program runs in a process group of its own, which is killed (the program and every
// process it started) when the time limit passes, when the host's interrupt check
// (util/interrupt.hpp, looked at every 100 ms) throws, which then propagates, and when the
// program ends, leaving helpers behind. SIGINT, SIGTERM and SIGHUP that would end this process
// kill the running programs' groups first; a process that dies otherwise (SIGKILL) takes the
// program with it (it is killed when the thread that started it ends).
ProgramResult run_program(const ProgramRun& run);

// run_program, and a zolt::Error when the exit code is not 0: "NAME failed (exit status N):"
// followed by the last lines the program wrote.
ProgramResult run_program_checked(const ProgramRun& run);

// The last `lines` non-empty lines of a program's output, each indented by two spaces.
std::string output_tail(const std::string& output, std::size_t lines = 12);

}  // namespace zolt::util
