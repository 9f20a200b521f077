#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "zolt/util/progress.hpp"

using namespace zolt;

namespace {

std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
    return text;
}

}  // namespace

TEST(ProgressMeter, DrawsInPlaceAndErasesItsLine) {
    std::FILE* out = std::tmpfile();
    {
        util::ProgressMeter meter("Frames analysed", 10, true, out, std::chrono::milliseconds(0));
        meter.advance(3);
    }
    // Drawn once (later advances fall within the redraw interval), then blanked on finish.
    EXPECT_EQ(contents(out), "\rFrames analysed: 3/10\r                     \r");
    std::fclose(out);
}

TEST(ProgressMeter, StaysSilentWhenDisabledOrBeforeItsDelay) {
    std::FILE* out = std::tmpfile();
    {
        util::ProgressMeter off("Frames read", 0, false, out, std::chrono::milliseconds(0));
        off.advance(5);
        util::ProgressMeter later("Frames read", 0, true, out, std::chrono::hours(1));
        later.advance(5);
    }
    EXPECT_EQ(contents(out), "");
    std::fclose(out);
}
