#include "zolt/util/external_program.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/text.hpp"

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

namespace {

// The process groups of the programs running now, read by the signal handler below.
constexpr std::size_t kTrackedGroups = 64;
std::atomic<pid_t> g_groups[kTrackedGroups];

// A child forked from this process (a worker of a process pool) inherits the table, not the
// programs: it starts with an empty one.
extern "C" void forget_programs() {
    for (std::atomic<pid_t>& group : g_groups) group.store(0);
}

// Runs where SIGINT, SIGTERM or SIGHUP would end this process: kills the process groups of the
// running programs first, then lets the signal end the process as it would have.
extern "C" void end_programs_and_reraise(int signal) {
    for (std::atomic<pid_t>& group : g_groups) {
        const pid_t g = group.load();
        if (g > 0) ::kill(-g, SIGKILL);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);  // delivered when the handler returns
}

// Installs the handler above for each of those signals still at its default action; a host that
// handles one itself (Python's SIGINT) keeps its handler and stops programs through
// check_interrupt.
void end_programs_with_the_process() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::pthread_atfork(nullptr, nullptr, &forget_programs);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
                current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction ours {};
            ours.sa_handler = &end_programs_and_reraise;
            sigemptyset(&ours.sa_mask);
            ours.sa_flags = SA_RESTART;
            ::sigaction(signal, &ours, nullptr);
        }
    });
}

// What the child reports through its error pipe when it cannot start the program.
struct StartFailure {
    int in_folder = 0;  // 1: the working folder, 0: the program
    int error = 0;
};

// A program running in a process group of its own, with standard input from /dev/null and
// standard output and error into a descriptor, until it is reaped. The group is in the table
// the signal handler reads before the program starts. Ending the object any other way than
// through ended() (an exception, an interrupt) kills the group and reaps the program.
class RunningProgram {
public:
    // Starts `argv` (argv[0] the program's path) in `folder` (empty: this process's). The child
    // is killed when the thread that starts it ends, so a process that dies, however it dies,
    // leaves no program behind. Throws zolt::Error "cannot start NAME..." naming `name`.
    RunningProgram(const std::vector<char*>& argv, const std::string& folder, int output, const std::string& name);
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (pid_ > 0) stop();
    }

    // The wait status once the program has ended; what it started and left running in its group
    // is killed then.
    std::optional<int> ended() {
        // WNOWAIT keeps the program a zombie until the group is killed, so that its process id,
        // the group's, cannot have been reused.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
            return std::nullopt;
        }
        return stop();
    }

    // Kills the whole process group (the program and what it started) and reaps the program.
    int stop() {
        ::kill(-pid_, SIGKILL);
        return reap();
    }

private:
    int reap() {
        if (slot_ != nullptr) slot_->store(0);
        slot_ = nullptr;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        return status;
    }

    pid_t pid_ = 0;
    std::atomic<pid_t>* slot_ = nullptr;
};

RunningProgram::RunningProgram(const std::vector<char*>& argv, const std::string& folder, int output,
                               const std::string& name) {
    // `report` carries a StartFailure from the child; `go` lets the child go on to exec once its
    // group is in the table.
    int report[2], go[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw Error(fmt::format("cannot start {}: {}", name, std::strerror(errno)));
    if (::pipe2(go, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw Error(fmt::format("cannot start {}: {}", name, std::strerror(err)));
    }
    const pid_t parent = ::getpid();
    const char* folder_text = folder.empty() ? nullptr : folder.c_str();
    // No signal handler of this process may run in the child before exec: all are blocked
    // across fork, and the child resets them before it unblocks.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: system calls only (another thread of the parent may hold any lock).
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) != 0) continue;
            if (signal == SIGPIPE || (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)) {
                action = {};
                action.sa_handler = SIG_DFL;
                ::sigaction(signal, &action, nullptr);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
        char byte = 0;
        ssize_t got = 0;
        do {
            got = ::read(go[0], &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) ::_exit(127);
        StartFailure failure;
        const int input = ::open("/dev/null", O_RDONLY);
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
            failure.error = errno;
        } else if (folder_text != nullptr && ::chdir(folder_text) != 0) {
            failure = {1, errno};
        } else {
            ::execve(argv[0], argv.data(), environ);
            failure.error = errno;
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    const int fork_error = errno;
    if (pid > 0) {
        pid_ = pid;
        ::setpgid(pid, pid);  // also here, so that the group exists whichever runs first
        for (std::atomic<pid_t>& group : g_groups) {
            pid_t free = 0;
            if (group.compare_exchange_strong(free, pid)) {
                slot_ = &group;
                break;
            }
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    ::close(go[0]);
    if (pid < 0) {
        ::close(report[0]);
        ::close(go[1]);
        throw Error(fmt::format("cannot start {}: {}", name, std::strerror(fork_error)));
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t released = ::write(go[1], &byte, 1);
    ::close(go[1]);
    StartFailure failure;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        reap();
        if (failure.in_folder != 0) {
            throw Error(fmt::format("cannot start {} in {}: {}", name, quoted(folder), std::strerror(failure.error)));
        }
        throw Error(fmt::format("cannot start {}: {}", name, std::strerror(failure.error)));
    }
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
    const std::string name = base_name(run.program);
    const std::optional<std::string> path = find_program(run.program);
    if (!path) throw Error(fmt::format("cannot start {}: no such program on PATH", run.program));

    std::vector<std::string> argv_text{*path};
    argv_text.insert(argv_text.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw Error(fmt::format("cannot start {}: {}", name, std::strerror(errno)));
    Descriptor read_end{pipe_fds[0]}, write_end{pipe_fds[1]};
    end_programs_with_the_process();
    RunningProgram program(argv, run.working_folder, write_end.fd, name);
    write_end.close();

    // Until the program ends: its output, the time limit and the host's interrupt check, each
    // looked at least every 100 ms. An interrupt leaves through the check's exception, and the
    // program's group is killed on the way out.
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
    std::optional<int> status;
    char buffer[4096];
    while (!status) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            program.stop();
            throw Error(fmt::format("{} did not finish within {} s and was stopped{}", name, run.time_limit.count(),
                                    output_tail(result.output)));
        }
        check_interrupt();
        const int wait_ms = static_cast<int>(std::min<long long>(left.count(), 100));
        if (read_end.fd < 0) {
            // The output is closed; the program may still run.
            status = program.ended();
            if (!status) ::poll(nullptr, 0, std::min(wait_ms, 10));
            continue;
        }
        pollfd p{read_end.fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) continue;
        const ssize_t got = ::read(read_end.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) result.output.append(buffer, static_cast<std::size_t>(got));
        else read_end.close();  // end of output: every writer closed its side
    }
    if (WIFSIGNALED(*status)) {
        throw Error(fmt::format("{} was ended by signal {} ({}){}", name, WTERMSIG(*status), strsignal(WTERMSIG(*status)),
                                output_tail(result.output)));
    }
    result.exit_status = WEXITSTATUS(*status);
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
