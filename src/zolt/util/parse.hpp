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

}  // namespace zolt::util
