#pragma once
// The force-field model an engine writer renders: the one the system carries (GAFF2), or UFF.
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/model/system.hpp"

namespace zolt::engines {

// The model of a system in its own force field. Throws zolt::Error naming the first atom
// without parameters.
forcefield::ForceFieldModel cell_model(const zolt::System& system);

}  // namespace zolt::engines
