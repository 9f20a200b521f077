#include <gtest/gtest.h>

#include <cmath>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"

using namespace zolt;

namespace {

template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(Parse, UnsignedValuesAndMessages) {
    EXPECT_EQ(util::parse_u64("0"), 0u);
    EXPECT_EQ(util::parse_u64("+42"), 42u);
    EXPECT_EQ(util::parse_u64("18446744073709551615"), 18446744073709551615ull);
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"", "cannot parse integer from empty string"},
        {"+", "invalid digit found in string"},
        {"-1", "invalid digit found in string"},
        {"12a", "invalid digit found in string"},
        {" 1", "invalid digit found in string"},
        {"18446744073709551616", "number too large to fit in target type"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { util::parse_u64(c.text); }), c.message) << c.text;
    EXPECT_EQ(error_of([] { util::parse_u32("4294967296"); }), "number too large to fit in target type");
}

TEST(Parse, SignedRange) {
    EXPECT_EQ(util::parse_i64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(util::parse_i32("-7"), -7);
    EXPECT_EQ(error_of([] { util::parse_i32("-2147483649"); }), "number too small to fit in target type");
    EXPECT_EQ(error_of([] { util::parse_i32("2147483648"); }), "number too large to fit in target type");
}

TEST(Parse, FloatGrammar) {
    struct Case { const char* text; double value; };
    const Case good[] = {{"1", 1.0}, {"-2.5", -2.5}, {"+.5", 0.5}, {"3.", 3.0}, {"1e3", 1000.0}, {"1.5E-2", 0.015}};
    for (const auto& c : good) EXPECT_DOUBLE_EQ(util::parse_f64(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(util::parse_f64("-inf")));
    EXPECT_TRUE(std::isinf(util::parse_f64("Infinity")));
    EXPECT_TRUE(std::isnan(util::parse_f64("NaN")));
    for (const char* bad : {".", "e5", "1e", "1.2.3", "0x10", " 1", "1 ", "abc", "-"}) {
        EXPECT_EQ(error_of([&] { util::parse_f64(bad); }), "invalid float literal") << bad;
    }
    EXPECT_EQ(error_of([] { util::parse_f64(""); }), "cannot parse float from empty string");
}

}  // namespace
