#pragma once
#include <cstdint>

#include "zolt/model/system.hpp"

namespace zolt {

// Appends `other` beside `system` along `axis` (0 = a, 1 = b, 2 = c): copies of other's atoms
// with ids raised by the current atom count and the axis component of their positions raised
// by this cell's diagonal element C[axis][axis]; other's bonds renumbered by the same count;
// C[axis][axis] grows by other's diagonal element, and the inverse is recomputed. Off-diagonal
// elements stay as they are. Throws Error "Invalid axis" for an axis above 2, leaving the
// system unchanged. `other` may be `system` itself.
void stack(System& system, const System& other, std::uint64_t axis);

}  // namespace zolt
