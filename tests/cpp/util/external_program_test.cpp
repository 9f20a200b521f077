#include <gtest/gtest.h>

#include "zolt/util/error.hpp"
#include "zolt/util/external_program.hpp"

namespace zolt::util {
namespace {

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
    const std::string slow = message_of({"sleep", {"30"}, "", std::chrono::seconds(1)});
    EXPECT_NE(slow.find("sleep did not finish within 1 s"), std::string::npos) << slow;
    EXPECT_FALSE(find_program("no-such-program-zolt").has_value());
    EXPECT_TRUE(find_program("sh").has_value());
}

TEST(ExternalProgram, OutputTailKeepsTheLastNonEmptyLines) {
    EXPECT_EQ(output_tail("one\n\ntwo\r\nthree\n", 2), "\n  two\n  three");
    EXPECT_EQ(output_tail("", 3), "");
}

}  // namespace
}  // namespace zolt::util
