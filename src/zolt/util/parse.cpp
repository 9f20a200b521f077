/*
 * Turns decimal text into numbers and throws Error with a fixed message for text it refuses. The
 * integer functions strip a sign, choose the largest magnitude the target type can hold and let
 * accumulate_digits build the value under that limit. parse_f64 tries the exact quick path first,
 * then the words for infinity and NaN, then a grammar check that guards strtod. parse_finite_f64
 * only adds a test on that result.
 */
#include "zolt/util/parse.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::util {
namespace {

constexpr const char* kEmptyInt = "cannot parse integer from empty string";
constexpr const char* kInvalidDigit = "invalid digit found in string";
constexpr const char* kPosOverflow = "number too large to fit in target type";
constexpr const char* kNegOverflow = "number too small to fit in target type";
constexpr const char* kEmptyFloat = "cannot parse float from empty string";
constexpr const char* kInvalidFloat = "invalid float literal";

// Accumulates the digits of `text` into a magnitude, refusing anything else. Returns false on overflow.
bool accumulate_digits(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    // A sign with nothing after it arrives here as empty text, so "+" reports an invalid digit,
    // while "" has already been reported as empty by the caller.
    if (text.empty()) throw Error(kInvalidDigit);
    value = 0;
    bool overflow = false;
    // The scan goes on after an overflow, so "99999999999x" read as 32 bits reports the invalid
    // digit and not a number too large.
    for (char c : text) {
        if (c < '0' || c > '9') throw Error(kInvalidDigit);
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Testing before multiplying keeps the 64-bit value from wrapping. With limit 4294967295
        // and value 429496729, digit 5 passes because (limit - 5) / 10 is 429496729, but digit 6
        // gives 429496728 and overflows.
        if (!overflow && (value > (limit - d) / 10)) overflow = true;
        if (!overflow) value = value * 10 + d;
    }
    return !overflow;
}

template <typename U>
U parse_unsigned(std::string_view text) {
    if (text.empty()) throw Error(kEmptyInt);
    if (text.front() == '+') text.remove_prefix(1);
    std::uint64_t v = 0;
    if (!accumulate_digits(text, std::numeric_limits<U>::max(), v)) throw Error(kPosOverflow);
    return static_cast<U>(v);
}

template <typename S>
S parse_signed(std::string_view text) {
    if (text.empty()) throw Error(kEmptyInt);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Two's complement reaches one further below zero: for 32 bits the magnitude may be 2147483648
    // after "-" but only 2147483647 otherwise.
    const std::uint64_t limit = negative
        ? static_cast<std::uint64_t>(std::numeric_limits<S>::max()) + 1
        : static_cast<std::uint64_t>(std::numeric_limits<S>::max());
    std::uint64_t v = 0;
    if (!accumulate_digits(text, limit, v)) throw Error(negative ? kNegOverflow : kPosOverflow);
    // Negating v - 1 and then subtracting 1 reaches the minimum without ever forming its positive
    // counterpart, which the signed type cannot hold. For "-0", v - 1 wraps and converts to -1,
    // and the result is 0.
    if (negative) return static_cast<S>(-static_cast<std::int64_t>(v - 1) - 1);
    return static_cast<S>(v);
}

// Only `a` is folded to lower case, so `b` must already be lower case.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Checks the decimal grammar: digits [. digits] [(e|E) [sign] digits], at least one mantissa digit.
bool is_decimal_literal(std::string_view s) {
    std::size_t i = 0, n = s.size(), mantissa = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++mantissa; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++mantissa; }
    }
    if (mantissa == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++exp_digits; }
        if (exp_digits == 0) return false;
    }
    return i == n;
}

}  // namespace

std::uint64_t parse_u64(std::string_view text) { return parse_unsigned<std::uint64_t>(text); }
std::uint32_t parse_u32(std::string_view text) { return parse_unsigned<std::uint32_t>(text); }
std::int64_t parse_i64(std::string_view text) { return parse_signed<std::int64_t>(text); }
std::int32_t parse_i32(std::string_view text) { return parse_signed<std::int32_t>(text); }

double parse_f64(std::string_view text) {
    if (text.empty()) throw Error(kEmptyFloat);
    if (double quick = 0.0; parse_exact_decimal(text, quick)) return quick;
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (iequals(body, "inf") || iequals(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // strtod alone would also take leading spaces, hexadecimal floats and trailing text, so the
    // grammar is settled before it runs.
    if (!is_decimal_literal(body)) throw Error(kInvalidFloat);
    // strtod needs a terminating null, which a string_view does not promise. The copy is of
    // `text`, not `body`, so the sign is kept.
    const std::string copy(text);
    errno = 0;
    return std::strtod(copy.c_str(), nullptr);  // overflow gives +-inf, underflow 0, as decimal rounding does
}

double parse_finite_f64(std::string_view text, std::string_view what) {
    const double value = parse_f64(text);
    // This also catches finite-looking text that overflows, such as "1e999".
    if (!std::isfinite(value)) throw Error(fmt::format("{} must be a finite number (got {})", what, text));
    return value;
}


}  // namespace zolt::util
