/*
 * Checks what reaches the terminal by installing a CapturedOutput sink for a scope. The sink keeps
 * the text of each stream and also both streams in the order written. A ProgressMeter erases its
 * line when it is destroyed, so each meter lives in an inner block that ends before the text is
 * compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "captured_output.hpp"
#include "zolt/util/progress.hpp"

using namespace zolt;

TEST(ProgressMeter, DrawsInPlaceAndErasesItsLine) {
    const auto out = std::make_shared<test::CapturedOutput>();
    util::ScopedOutputSink capture(out);
    {
        // With no delay the first advance draws at once.
        util::ProgressMeter meter("Frames analysed", 10, true, util::Stream::err, std::chrono::milliseconds(0));
        meter.advance(3);
    }
    // Drawn once (later advances fall within the redraw interval), then blanked on finish.
    EXPECT_EQ(out->text[static_cast<int>(util::Stream::err)], "\rFrames analysed: 3/10\r                     \r");
    EXPECT_EQ(out->text[static_cast<int>(util::Stream::out)], "");
}

TEST(ProgressMeter, StaysSilentWhenDisabledOrBeforeItsDelay) {
    const auto out = std::make_shared<test::CapturedOutput>();
    util::ScopedOutputSink capture(out);
    {
        // Each meter has one reason to be silent: this one is disabled though its delay is zero,
        // the next is enabled but an hour early. Neither drew a line, so neither may write an
        // erasing one.
        util::ProgressMeter off("Frames read", 0, false, util::Stream::err, std::chrono::milliseconds(0));
        off.advance(5);
        util::ProgressMeter later("Frames read", 0, true, util::Stream::err, std::chrono::hours(1));
        later.advance(5);
    }
    EXPECT_EQ(out->both, "");
}

TEST(OutputChannel, SayAndTheTerminalQuestionGoToTheInstalledSink) {
    const auto out = std::make_shared<test::CapturedOutput>();
    {
        util::ScopedOutputSink capture(out);
        util::say("{} atoms\n", 12);
        util::write(util::Stream::err, "warning\n");
        util::say("done\n");
        // The answer comes from the installed sink and not from the process's real stderr, so it
        // follows the flag set below.
        EXPECT_FALSE(util::ProgressMeter::stderr_is_terminal());
        out->terminal = true;
        EXPECT_TRUE(util::ProgressMeter::stderr_is_terminal());
    }
    EXPECT_EQ(out->both, "12 atoms\nwarning\ndone\n");
    EXPECT_EQ(out->text[0], "12 atoms\ndone\n");
    // Removed again: later lines no longer reach it.
    testing::internal::CaptureStdout();
    util::say("to the process\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the process\n");
    EXPECT_EQ(out->both, "12 atoms\nwarning\ndone\n");
}
