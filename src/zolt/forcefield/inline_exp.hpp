#pragma once
#include <bit>
#include <cstdint>

namespace zolt::forcefield {

// e^x within two units in the last place of std::exp, written as straight-line arithmetic so
// that loops calling it vectorise. Arguments are clamped to [-700, 700] (results stay normal
// numbers); a NaN argument gives NaN.
inline double inline_exp(double x) {
    x = x < -700.0 ? -700.0 : x;
    x = x > 700.0 ? 700.0 : x;
    // k = nearest integer to x / ln 2, read off the low bits of a shifted sum.
    constexpr double kRoundShift = 0x1.8p52;
    const double shifted = x * 1.4426950408889634 + kRoundShift;
    const double k = shifted - kRoundShift;
    // r = x - k ln 2 in two parts (the high part has trailing zeros, so k * high is exact).
    const double r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    // e^r for |r| <= 0.35 by its Taylor series to r^13 (remainder below 1e-17).
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // 2^k from its exponent bits.
    const std::int64_t whole = std::bit_cast<std::int64_t>(shifted) - std::bit_cast<std::int64_t>(kRoundShift);
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(whole + 1023) << 52);
    return p * scale;
}

}  // namespace zolt::forcefield
