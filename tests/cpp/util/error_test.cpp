/*
 * Checks that error_messages lists an error's text followed by those of its nested causes, down to
 * the innermost.
 */
#include <gtest/gtest.h>

#include <exception>

#include "zolt/util/error.hpp"

using namespace zolt;

TEST(Error, MessagesListNestedCausesOutermostFirst) {
    try {
        try {
            try {
                throw Error("No such file or directory (os error 2)");
            } catch (const Error&) {
                // This has to run inside the handler, because throw_with_nested stores the
                // exception being handled as the cause.
                std::throw_with_nested(Error("Failed to read template"));
            }
        } catch (const Error&) {
            std::throw_with_nested(Error("Build failed"));
        }
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Build failed");
        EXPECT_EQ(error_messages(e), (std::vector<std::string>{"Build failed", "Failed to read template",
                                                               "No such file or directory (os error 2)"}));
        // Leaves before the FAIL below, which is reached only if nothing was thrown.
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(Error, MessagesOfAPlainError) {
    EXPECT_EQ(error_messages(Error("x")), std::vector<std::string>{"x"});
}
