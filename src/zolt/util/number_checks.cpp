/*
 * Hands a valid number back, so the check can wrap an expression in place; zero, negatives, NaN
 * and infinity throw.
 */
#include "zolt/util/number_checks.hpp"

#include <cmath>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::util {

double positive_finite(double value, std::string_view what) {
    if (!(value > 0.0) || !std::isfinite(value)) {
        throw Error(fmt::format("{} must be a positive finite number (got {})", what, value));
    }
    return value;
}

}  // namespace zolt::util
