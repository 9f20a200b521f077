#pragma once
#include "zolt/model/unit_cell.hpp"

namespace zolt::forcefield {

using zolt::UnitCell;

}  // namespace zolt::forcefield
