#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace zolt::util {

// Where a reader stands when it refuses its input: the file (empty for text in memory), the
// one-based line and that line's text. Reader errors keep their own message and name the place
// in a nested cause: `while reading "PATH", line 12: "1 1 0 1.2.3 0"` (`line 12: "..."` without
// a file), the line trimmed and cut to 80 bytes.
struct LinePlace {
    std::string_view path;
    std::uint64_t line = 0;
    std::string_view text;
};

// Throws zolt::Error `message` with the place as its cause.
[[noreturn]] void throw_at_line(const std::string& message, const LinePlace& place);

// Inside the handler of `error`: rethrows it with the place as its cause, or unchanged when it
// already carries a cause of its own (an operating-system error naming the file).
[[noreturn]] void rethrow_at_line(const std::exception& error, const LinePlace& place);

}  // namespace zolt::util
