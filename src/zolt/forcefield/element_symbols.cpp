/*
 * Derives display symbols from the element table, by number or by name.
 */
#include "zolt/forcefield/element_symbols.hpp"

#include "zolt/model/elements.hpp"
#include "zolt/util/text.hpp"

namespace zolt::forcefield {

std::string mixed_case_symbol(std::uint32_t atomic_number) {
    if (atomic_number == 0 || atomic_number > kLastElement) return "X";
    const std::string_view upper = element_row(atomic_number).symbol;
    std::string symbol = util::ascii_lower(upper);
    // Only the first letter keeps the table's case: "FE" becomes "fe", then "Fe".
    symbol[0] = upper[0];
    return symbol;
}

std::string mixed_case_symbol(const std::string& element) {
    const std::uint32_t z = atomic_number_of(element);
    return z == 0 ? element : mixed_case_symbol(z);
}

}  // namespace zolt::forcefield
