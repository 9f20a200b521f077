/*
 * Builds the fields of fixed-column text so that none outgrows its columns: a long name is cut,
 * while a number that is too wide throws, because dropping digits would change its value.
 */
#include "zolt/io/fixed_width_text.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::io {

std::string fixed_width_name(std::string_view name, std::size_t width, std::string_view what) {
    if (std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        throw Error(fmt::format("{} '{}' is not ASCII; fixed-column formats hold ASCII names only", what, name));
    }
    return std::string(name.substr(0, width));
}

std::string fixed_width_coordinate(double value, std::size_t width, std::string_view format) {
    // The width here is a minimum: -1000 in 8 columns still becomes the nine characters -1000.000,
    // hence the length check afterwards.
    std::string text = fmt::format("{:>{}.3f}", value, width);
    if (text.size() > width) {
        throw Error(fmt::format("The coordinate {} does not fit the {} columns of the {} format", value, width, format));
    }
    return text;
}

}  // namespace zolt::io
