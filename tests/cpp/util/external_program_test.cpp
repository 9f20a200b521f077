#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "zolt/util/error.hpp"
#include "zolt/util/external_program.hpp"
#include "zolt/util/interrupt.hpp"

extern char** environ;

namespace zolt::util {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string message_of(const ProgramRun& run) {
    try {
        run_program_checked(run);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Arguments reach the program as they are: no shell splits, expands or redirects them.
TEST(ExternalProgram, PassesArgumentsWithoutAShell) {
    const ProgramResult r = run_program({"echo", {"a b", "$HOME", "*", ">x", "; rm -rf /"}});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.output, "a b $HOME * >x ; rm -rf /\n");
    EXPECT_EQ(run_program({"pwd", {}, "/tmp"}).output, "/tmp\n");
}

TEST(ExternalProgram, FailuresCarryTheProgramsOwnMessage) {
    const std::string failed = message_of({"ls", {"/no/such/folder"}});
    EXPECT_NE(failed.find("ls failed (exit status 2):"), std::string::npos) << failed;
    EXPECT_NE(failed.find("/no/such/folder"), std::string::npos) << failed;

    EXPECT_NE(message_of({"no-such-program-zolt", {}}).find("cannot start no-such-program-zolt"), std::string::npos);
    EXPECT_EQ(message_of({"pwd", {}, "/no/such/folder"}),
              "cannot start pwd in \"/no/such/folder\": No such file or directory");
    EXPECT_FALSE(find_program("no-such-program-zolt").has_value());
    EXPECT_TRUE(find_program("sh").has_value());
}

TEST(ExternalProgram, OutputTailKeepsTheLastNonEmptyLines) {
    EXPECT_EQ(output_tail("one\n\ntwo\r\nthree\n", 2), "\n  two\n  three");
    EXPECT_EQ(output_tail("", 3), "");
}

// A program with a helper, as antechamber runs sqm: a script that records its process id in
// the file named by its argument, starts `sleep` in its process group, records that id too and
// waits. With `exec` it becomes `sleep` itself (one id).
fs::path write_script(const fs::path& folder, bool with_helper) {
    const fs::path script = folder / (with_helper ? "with_helper.sh" : "alone.sh");
    std::ofstream(script) << (with_helper ? "#!/bin/sh\necho $$ >> \"$1\"\nsleep 30 &\necho $! >> \"$1\"\nwait\n"
                                          : "#!/bin/sh\necho $$ >> \"$1\"\nexec sleep 30\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::vector<pid_t> read_pids(const fs::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (pid_t p = 0; in >> p;) pids.push_back(p);
    return pids;
}

// The process ids in `file` once it holds `count` of them (10 s at most).
std::vector<pid_t> wait_for_pids(const fs::path& file, std::size_t count) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    std::vector<pid_t> pids;
    while ((pids = read_pids(file)).size() < count && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pids;
}

// True when the process has ended: gone, or a zombie no one has reaped yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Seconds until every process has ended, measured from `since`; 10 s at most.
double seconds_until_ended(const std::vector<pid_t>& pids, Clock::time_point since) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (pid_t pid : pids) {
        while (!ended(pid) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (pid_t pid : pids) {
        if (!ended(pid)) ::kill(pid, SIGKILL);  // leave nothing behind a failed test
    }
    return std::chrono::duration<double>(Clock::now() - since).count();
}

fs::path fresh_folder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::atomic<bool> g_sigint{false};
extern "C" void note_sigint(int) { g_sigint = true; }
void stop_on_sigint() {
    if (g_sigint) throw Error("interrupted");
}

// A real SIGINT, seen by the host's interrupt check, and the time limit both end the program
// and the helper it started, at once: the helper would sleep for 30 s.
TEST(ExternalProgram, InterruptAndTimeLimitEndTheProgramsWholeProcessGroup) {
    const fs::path folder = fresh_folder("zolt_program_interrupt");
    const fs::path script = write_script(folder, true);
    struct sigaction ours {}, previous {};
    ours.sa_handler = &note_sigint;
    sigemptyset(&ours.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &ours, &previous), 0);
    const InterruptCheck previous_check = set_interrupt_check(&stop_on_sigint, std::chrono::milliseconds(0));
    const struct {
        const char* name;
        std::chrono::seconds limit;
        bool interrupt;
        const char* message;
    } cases[] = {
        {"interrupt", std::chrono::seconds(60), true, "interrupted"},
        {"time limit", std::chrono::seconds(1), false, "with_helper.sh did not finish within 1 s and was stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pids = folder / (std::string(c.name) + ".pids");
        g_sigint = false;
        Clock::time_point sent{};
        std::thread sender([&] {
            if (wait_for_pids(pids, 2).size() < 2 || !c.interrupt) return;
            sent = Clock::now();
            ::kill(::getpid(), SIGINT);
        });
        std::string message;
        try {
            run_program({script.string(), {pids.string()}, "", c.limit});
        } catch (const Error& e) {
            message = e.what();
        }
        const Clock::time_point stopped = Clock::now();
        sender.join();
        EXPECT_EQ(message, c.message);
        const std::vector<pid_t> started = read_pids(pids);
        ASSERT_EQ(started.size(), 2u);
        if (c.interrupt) EXPECT_LT(std::chrono::duration<double>(stopped - sent).count(), 1.0);
        EXPECT_LT(seconds_until_ended(started, stopped), 1.0);
    }
    set_interrupt_check(previous_check);
    ::sigaction(SIGINT, &previous, nullptr);
    fs::remove_all(folder);
}

// Run by the test below in a process of its own: starts the script named in the environment,
// which sleeps until that process is ended from outside.
TEST(ExternalProgram, DISABLED_RunsTheScriptOfTheEnvironment) {
    const char* script = std::getenv("ZOLT_TEST_SCRIPT");
    const char* pids = std::getenv("ZOLT_TEST_PIDS");
    if (script == nullptr || pids == nullptr) GTEST_SKIP();
    run_program({script, {pids}, "", std::chrono::seconds(60)});
}

// A process that runs a program and is ended by a signal takes the program with it: SIGINT,
// SIGTERM and SIGHUP at their default action end the program's process group first and then
// end the process by the same signal; SIGKILL leaves no time for that, and the program is
// ended by the kernel (its parent-death signal). Its own helpers are out of reach then, so the
// SIGKILL case runs a program without one.
TEST(ExternalProgram, AProgramDoesNotOutliveTheProcessThatStartedIt) {
    const fs::path folder = fresh_folder("zolt_program_parent_death");
    for (const auto& [signal, with_helper] : {std::pair{SIGINT, true}, std::pair{SIGTERM, true},
                                               std::pair{SIGHUP, true}, std::pair{SIGKILL, false}}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path pids = folder / (std::to_string(signal) + ".pids");
        const std::string script = "ZOLT_TEST_SCRIPT=" + write_script(folder, with_helper).string();
        const std::string pid_file = "ZOLT_TEST_PIDS=" + pids.string();
        std::vector<std::string> env_text{script, pid_file};
        for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
        std::vector<char*> env;
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=ExternalProgram.DISABLED_RunsTheScriptOfTheEnvironment";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        // The signals at their default action, even where this test inherited them ignored.
        posix_spawnattr_t defaults;
        posix_spawnattr_init(&defaults);
        sigset_t signals;
        sigemptyset(&signals);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
        posix_spawnattr_setsigdefault(&defaults, &signals);
        posix_spawnattr_setflags(&defaults, POSIX_SPAWN_SETSIGDEF);
        pid_t host = 0;
        ASSERT_EQ(::posix_spawn(&host, self.c_str(), &quiet, &defaults, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&quiet);
        posix_spawnattr_destroy(&defaults);
        const std::vector<pid_t> started = wait_for_pids(pids, with_helper ? 2 : 1);
        ASSERT_EQ(started.size(), with_helper ? 2u : 1u);
        const Clock::time_point sent = Clock::now();
        ::kill(host, signal);
        int status = 0;
        ::waitpid(host, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_LT(seconds_until_ended(started, sent), 1.0);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace zolt::util
