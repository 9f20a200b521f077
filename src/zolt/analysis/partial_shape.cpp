/*
 * Compares each listed array length with the one the rest of a partial result implies, and throws
 * an error naming the first mismatch.
 */
#include "zolt/analysis/partial_shape.hpp"

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::analysis {

void check_partial_shape(std::string_view partial, std::initializer_list<ArrayLength> arrays) {
    for (const ArrayLength& a : arrays) {
        // Under at_most, 4 values for 5 pass; as an exact length they fail.
        if (a.at_most ? a.size <= a.expected : a.size == a.expected) continue;
        throw Error(fmt::format("{} partial result does not hold together: {} has {} value{} for {}{} {}{}{}", partial,
                                a.array, a.size, a.size == 1 ? "" : "s", a.at_most ? "only " : "", a.expected, a.units,
                                a.source.empty() ? "" : " of ", a.source));
    }
}

}  // namespace zolt::analysis
