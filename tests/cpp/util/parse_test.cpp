/*
 * Pins the integer and float parsers, both their values and the exact text of their errors. Floats
 * have two paths: parse_f64 takes the whole grammar, while parse_exact_decimal takes only texts it
 * can convert exactly and otherwise returns false. The bits of strtod's result are the reference
 * for both, first on a table of edge cases and then on random numbers printed in many forms.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"

using namespace zolt;

namespace {

// Returns the message of the Error that f throws, or an empty string if it throws nothing. No
// expected message is empty, so a missing error fails the comparison. Exceptions of other types
// pass through and fail the test.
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
    // The largest 64-bit value, 2^64 - 1; the table below holds the next integer, which must be
    // refused as too large.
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
    // The magnitude 2^63 has no positive counterpart in int64_t, so a parser that reads the digits
    // first and negates afterwards would overflow here.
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
    // The whole text must be a number, with digits in the mantissa and after an exponent sign.
    // strtod would skip the space in " 1" and read "0x10" as hexadecimal, so it cannot stand in
    // for this grammar.
    for (const char* bad : {".", "e5", "1e", "1.2.3", "0x10", " 1", "1 ", "abc", "-"}) {
        EXPECT_EQ(error_of([&] { util::parse_f64(bad); }), "invalid float literal") << bad;
    }
    EXPECT_EQ(error_of([] { util::parse_f64(""); }), "cannot parse float from empty string");
}

// The quick path must give strtod's double, bit for bit, for every text it takes, and take only
// text the general grammar accepts.
TEST(Parse, ExactDecimalsEqualStrtod) {
    // Comparing bits tells -0 from 0, which compare equal as doubles.
    const auto bits_of_strtod = [](const std::string& text) { return std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)); };
    struct Case { const char* text; bool quick; };
    // A whole number up to 2^53 and a power of ten up to 10^22 are both exact doubles, so one
    // multiplication or division rounds once and gives the correctly rounded result. The exponent
    // that counts includes the decimals: 123.456e-19 is 123456 times 10^-22 and is taken, while
    // 123.456e-20 needs 10^-23 and is not. Leading zeros count as digits, so even a zero written
    // with 20 digits is left to the general path.
    const Case cases[] = {
        {"0", true}, {"-0", true}, {"-0.00000", true}, {"+1.5", true}, {"12.34567", true}, {"-67.00001", true},
        {"3.", true}, {".5", true}, {"+.5e3", true}, {"1e22", true}, {"1e-22", true}, {"1.5E-2", true}, {"0.1", true},
        {"0.3", true}, {"9007199254740992", true},      // 2^53, the largest mantissa taken
        {"9007199254740993", false},                     // 2^53 + 1 rounds: the general path
        {"9007199254740992e1", true}, {"0.000000000000000001", true},  // 19 digits, exponent -18
        {"1234567890123456789", false},                  // above 2^53
        {"12345678901234567890", false},                 // 20 digits
        {"1e23", false}, {"1e-23", false}, {"1e0022", true}, {"1e00022", false}, {"123.456e-19", true},
        {"123.456e-20", false}, {"0.0000000000000000000", false},
        {"2.2250738585072014e-308", false}, {"1.7976931348623157e308", false}, {"4.9e-324", false},
        {"1e999", false}, {"inf", false}, {"nan", false}, {"-Infinity", false},
        {"", false}, {".", false}, {"-", false}, {"+-1", false}, {"1e", false}, {"1e+", false}, {"e5", false},
        {"1.2.3", false}, {"0x10", false}, {" 1", false}, {"1 ", false}, {"1,5", false}, {"--1", false},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        // A value none of the texts stands for, so a refused text that still wrote to the output
        // is noticed.
        double value = 12345.0;
        EXPECT_EQ(util::parse_exact_decimal(text, value), c.quick) << text;
        if (!c.quick) {
            EXPECT_EQ(value, 12345.0) << text;
            continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), bits_of_strtod(text)) << text;
        // ... which the general parser also accepts, with the same value.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(util::parse_f64(text)), bits_of_strtod(text)) << text;
        // std::from_chars accepts no leading plus sign, so it is taken off first.
        const std::string body = text[0] == '+' ? text.substr(1) : text;
        double general = 0.0;
        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), general);
        EXPECT_TRUE(ec == std::errc() && end == body.data() + body.size()) << text;
    }
    // Numbers as trajectories print them: fixed and exponent forms of random values at many
    // precisions, each quick or not, always strtod's value through parse_f64.
    std::mt19937_64 rng(5);
    // The exponent is drawn evenly, so small and large numbers from 1e-12 to 1e12 are equally
    // common.
    std::uniform_real_distribution<double> magnitude(-12.0, 12.0);
    std::uniform_int_distribution<int> digits(0, 18);
    std::size_t quick = 0;
    for (int k = 0; k < 20000; ++k) {
        const double x = std::pow(10.0, magnitude(rng)) * (k % 2 ? -1.0 : 1.0);
        char text[64];
        // Two of three numbers are printed in fixed form and the third with an exponent, with 0 to
        // 18 decimals. The longest takes about 32 characters: a sign, 12 digits, the point and 18
        // decimals.
        std::snprintf(text, sizeof text, k % 3 ? "%.*f" : "%.*e", digits(rng), x);
        double value = 0.0;
        if (util::parse_exact_decimal(text, value)) {
            ++quick;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(value), bits_of_strtod(text)) << text;
        }
        ASSERT_EQ(std::bit_cast<std::uint64_t>(util::parse_f64(text)), bits_of_strtod(text)) << text;
    }
    // Without this floor, a quick path that refused nearly everything would pass the loop with its
    // values hardly compared.
    EXPECT_GT(quick, 5000u);
}

}  // namespace
