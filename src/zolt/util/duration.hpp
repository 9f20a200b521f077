#pragma once
#include <chrono>
#include <string>

namespace zolt::util {

// A duration with `decimals` decimals (two by default) in the largest of s, ms, µs, ns in which
// it is at least 1 (nanoseconds below that), e.g. "1.50s", "12.34ms", "999.00ns".
std::string format_duration(std::chrono::nanoseconds d, int decimals = 2);

}  // namespace zolt::util
