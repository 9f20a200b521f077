#include "zolt/util/external_program.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

extern char** environ;

namespace zolt::util {
namespace {

bool is_executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string base_name(const std::string& program) {
    const auto slash = program.find_last_of('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// Closes a descriptor once.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (is_executable(name)) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string folders(path);
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (is_executable(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::string output_tail(const std::string& output, std::size_t lines) {
    std::vector<std::string> kept;
    std::size_t end = output.size();
    while (end > 0 && kept.size() < lines) {
        std::size_t begin = output.rfind('\n', end - 1);
        begin = begin == std::string::npos ? 0 : begin + 1;
        std::string line = output.substr(begin, end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) kept.push_back(std::move(line));
        if (begin == 0) break;
        end = begin - 1;
    }
    std::string text;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) text += "\n  " + *it;
    return text;
}

ProgramResult run_program(const ProgramRun& run) {
    const std::string name = base_name(run.program);
    const std::optional<std::string> path = find_program(run.program);
    if (!path) throw Error(fmt::format("cannot start {}: no such program on PATH", run.program));

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw Error(fmt::format("cannot start {}: {}", name, std::strerror(errno)));
    Descriptor read_end{pipe_fds[0]}, write_end{pipe_fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);
    posix_spawn_file_actions_addclose(&actions, read_end.fd);
    if (!run.working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.working_folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts its own process group, so that a time-out ends the helpers it starts too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argv_text{*path};
    argv_text.insert(argv_text.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw Error(fmt::format("cannot start {}: {}", name, std::strerror(spawned)));
    write_end.close();

    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
    bool timed_out = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{read_end.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = ::read(read_end.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of output: the program closed its side
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (timed_out) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        throw Error(fmt::format("{} did not finish within {} s and was stopped{}", name, run.time_limit.count(),
                                output_tail(result.output)));
    }
    if (WIFSIGNALED(status)) {
        throw Error(fmt::format("{} was ended by signal {} ({}){}", name, WTERMSIG(status), strsignal(WTERMSIG(status)),
                                output_tail(result.output)));
    }
    result.exit_status = WEXITSTATUS(status);
    return result;
}

ProgramResult run_program_checked(const ProgramRun& run) {
    ProgramResult result = run_program(run);
    if (result.exit_status != 0) {
        throw Error(fmt::format("{} failed (exit status {}):{}", base_name(run.program), result.exit_status,
                                output_tail(result.output)));
    }
    return result;
}

}  // namespace zolt::util
