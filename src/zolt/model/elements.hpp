#pragma once
#include <cstdint>
#include <string_view>

namespace zolt {

// The element table: hydrogen (1) to lawrencium (103), symbols upper-case, masses in amu.
struct ElementRow {
    std::string_view symbol;
    double mass;
};
inline constexpr std::size_t kElementCount = 103;
const ElementRow& element_row(std::uint32_t atomic_number);  // 1-based

// Atomic number of a symbol after full Unicode upper-casing; 0 when not in the table.
std::uint32_t atomic_number_of(std::string_view symbol);
// Atomic mass of a symbol after full Unicode upper-casing; 0.0 when not in the table.
double atomic_mass_of(std::string_view symbol);

}  // namespace zolt
