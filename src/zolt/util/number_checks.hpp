#pragma once
#include <string_view>

namespace zolt::util {

// `value` when it is positive and finite; else throws zolt::Error
// "{what} must be a positive finite number (got {value})". `what` names the quantity and where
// it came from, for example "The time step dt".
double positive_finite(double value, std::string_view what);

}  // namespace zolt::util
