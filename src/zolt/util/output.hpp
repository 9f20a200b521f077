#pragma once
#include <cstdio>
#include <utility>

#include <fmt/format.h>

namespace zolt::util {

// One line (or part of one) of a command's progress on standard output, flushed at once so that
// it appears in order with everything else the process prints.
template <typename... Args>
void say(fmt::format_string<Args...> format, Args&&... args) {
    fmt::print(stdout, format, std::forward<Args>(args)...);
    std::fflush(stdout);
}

}  // namespace zolt::util
