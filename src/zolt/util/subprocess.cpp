/*
 * Starts a program with both output streams joined into one pipe, collects what it writes and then
 * reaps it. The order matters: the parent closes its write end, reads to end of file, and only
 * then waits.
 */
#include "zolt/util/subprocess.hpp"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

extern char** environ;

namespace zolt::util {

ProcessResult run_process(const std::vector<std::string>& argv) {
    if (argv.empty()) throw Error("No program to run");
    int pipe_fds[2];
    // O_CLOEXEC keeps the original pipe ends out of the started program; the copies made by dup2
    // stay open there.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw Error(fmt::format("Cannot run {}: {}", argv[0], std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // The parent's write end is closed by now; if it stayed open, the read loop would never see
    // end of file.
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        // posix_spawnp returns the error code itself, so errno is not consulted.
        throw Error(fmt::format("Cannot run {}: {}", argv[0], std::strerror(spawned)));
    }
    ProcessResult result;
    char buffer[4096];
    for (;;) {
        // Reading before waiting matters: a program that fills the pipe blocks until someone
        // drains it.
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For example, a program ended by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace zolt::util
