/*
 * Pins the wording of memory sizes and of the error check_memory throws for a request beyond the
 * machine's memory. The caller's description opens that message and the size follows in the form
 * memory_size_text gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zolt/util/error.hpp"
#include "zolt/util/memory_budget.hpp"

namespace zolt::util {
namespace {

// Units step by 1024 and end at EiB, so beyond it the figure itself grows: 9999.0 is still written
// out, while 16000 turns to exponent form.
TEST(MemoryBudget, SizesInTheLargestUnitThatKeepsTheFigureAtLeastOne) {
    struct Case {
        double bytes;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0 bytes"},
        {812.0, "812 bytes"},
        {1536.0, "1.5 KiB"},                             // 1536 / 1024
        {3.5 * std::pow(2.0, 30), "3.5 GiB"},
        {1.3 * std::pow(2.0, 50), "1.3 PiB"},
        {9999.0 * std::pow(2.0, 60), "9999.0 EiB"},
        {1.6e4 * std::pow(2.0, 60), "1.60e+04 EiB"},
        {1e300, "8.67e+281 EiB"},                        // 1e300 / 2^60 = 8.674e281
    };
    for (const Case& c : cases) EXPECT_EQ(memory_size_text(c.bytes), c.text) << c.bytes;
}

TEST(MemoryBudget, RefusalSaysHowMuchInShortFigures) {
    ASSERT_GT(physical_memory_bytes(), 0.0);
    try {
        check_memory(1e300, "A build of about 1e+297 atoms");
        FAIL() << "no error";
    } catch (const Error& e) {
        const std::string message = e.what();
        // Only the start is compared, because the rest depends on the machine's memory.
        EXPECT_TRUE(message.starts_with("A build of about 1e+297 atoms would need 8.67e+281 EiB of memory, more than "
                                        "the "))
            << message;
        // Written out in full, 1e300 alone has 301 digits, so this bound fails if any figure loses
        // its short form.
        EXPECT_LT(message.size(), 120u) << message;
    }
    EXPECT_NO_THROW(check_memory(1024.0, "A kibibyte"));
}

}  // namespace
}  // namespace zolt::util
