#pragma once
#include <cstdint>
#include <string_view>

namespace zolt::util {

// Decimal number parsing with the system's messages. Each throws zolt::Error on failure:
// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in target type",
// "cannot parse float from empty string", "invalid float literal".

// Unsigned: digits with an optional leading "+"; no whitespace, no "-".
std::uint64_t parse_u64(std::string_view text);
std::uint32_t parse_u32(std::string_view text);
// Signed: digits with an optional leading "+" or "-".
std::int64_t parse_i64(std::string_view text);
std::int32_t parse_i32(std::string_view text);
// Floats: optional sign, digits with an optional fraction and exponent, or inf/infinity/nan
// in any letter case. No surrounding whitespace.
double parse_f64(std::string_view text);
// parse_f64 that also refuses infinities and NaN: "{what} must be a finite number (got TEXT)".
double parse_finite_f64(std::string_view text, std::string_view what);

// The quick path of the float parsers, for text such as "-12.34567" or "1.5e-3": an optional
// sign, digits with an optional fraction and exponent, at most 19 digits in all, whose digits m
// and decimal exponent e satisfy m <= 2^53 and |e| <= 22. Then m and 10^|e| are exact doubles
// and one correctly rounded multiplication or division gives the correctly rounded value,
// the value strtod gives (Clinger's fast path).
//
// Reads such a number at the start of [first, last) and returns the end of what it read (the
// caller checks what follows), or nullptr, leaving `value` alone, when the text does not start
// with one (the caller then parses it the general way).
inline const char* parse_exact_decimal_prefix(const char* first, const char* last, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = first;
    if (p == last) return nullptr;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint64_t mantissa = 0;
    const char* const first_digit = p;
    while (p != last && static_cast<unsigned char>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    std::int64_t digits = p - first_digit, exponent = 0;
    if (p != last && *p == '.') {
        const char* const fraction = ++p;
        while (p != last && static_cast<unsigned char>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        exponent = -(p - fraction);
        digits += p - fraction;
    }
    if (digits == 0 || digits > 19) return nullptr;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative_exponent = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+')) ++p;
        const char* const exponent_digits = p;
        std::int64_t written = 0;
        while (p != last && static_cast<unsigned char>(*p - '0') < 10 && p - exponent_digits < 4) written = written * 10 + (*p++ - '0');
        if (p == exponent_digits) return nullptr;
        exponent += negative_exponent ? -written : written;
    }
    if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return nullptr;
    double x = static_cast<double>(mantissa);
    x = exponent < 0 ? x / kPowers[-exponent] : x * kPowers[exponent];
    value = negative ? -x : x;
    return p;
}

// The quick path for a whole word: true when all of `text` is such a number.
inline bool parse_exact_decimal(std::string_view text, double& value) {
    double quick = 0.0;
    const char* const end = text.data() + text.size();
    if (text.empty() || parse_exact_decimal_prefix(text.data(), end, quick) != end) return false;
    value = quick;
    return true;
}

}  // namespace zolt::util
