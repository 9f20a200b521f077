#pragma once
#include <cstdint>
#include <string>

#include "zolt/model/elements.hpp"

namespace zolt::forcefield {

inline constexpr std::uint32_t kLastElement = static_cast<std::uint32_t>(kElementCount);

// The usual mixed-case symbol of an element ("Fe"); "X" for 0 and numbers beyond the table.
std::string mixed_case_symbol(std::uint32_t atomic_number);

// The mixed-case symbol of an element name as the model stores it ("CL" -> "Cl"); a name that is
// no element is returned as it is.
std::string mixed_case_symbol(const std::string& element);

}  // namespace zolt::forcefield
