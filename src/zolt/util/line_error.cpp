/*
 * Builds errors of two levels: the reader's message outside, and nested in it the place in the
 * input.
 */
#include "zolt/util/line_error.hpp"

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

namespace zolt::util {
namespace {

constexpr std::size_t kShownBytes = 80;

std::string place_text(const LinePlace& place) {
    std::string_view shown = trim(place.text);
    std::string cut;
    if (shown.size() > kShownBytes) {
        // Backs up from byte 80 to a character boundary: if a three-byte character starts at
        // offset 79, the cut falls at 79.
        std::size_t end = kShownBytes;
        while (end > 0 && !is_char_boundary(shown, end)) --end;
        cut = std::string(shown.substr(0, end)) + "...";
    } else {
        cut = std::string(shown);
    }
    const std::string where = place.path.empty() ? fmt::format("line {}", place.line)
                                                 : fmt::format("while reading {}, line {}", quoted(place.path), place.line);
    return fmt::format("{}: {}", where, quoted(cut));
}

}  // namespace

void throw_at_line(const std::string& message, const LinePlace& place) {
    try {
        // Thrown only to be caught at once, since throw_with_nested takes the exception being
        // handled as the cause.
        throw Error(place_text(place));
    } catch (const Error&) {
        std::throw_with_nested(Error(message));
    }
}

void rethrow_at_line(const std::exception& error, const LinePlace& place) {
    // The bare throw passes on the exception being handled, with its own type and cause, so this
    // must run inside a handler.
    if (dynamic_cast<const std::nested_exception*>(&error) != nullptr) throw;
    throw_at_line(error.what(), place);
}

}  // namespace zolt::util
