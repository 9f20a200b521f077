/*
 * Hands over the force-field model a system's typing already carries, or fills a UFF model when it
 * carries none.
 */
#include "zolt/engines/cell_model.hpp"

#include "zolt/forcefield/relaxation.hpp"
#include "zolt/forcefield/uff_model.hpp"

namespace zolt::engines {

forcefield::ForceFieldModel cell_model(const zolt::System& system) {
    forcefield::TypedSystem typed = forcefield::as_uff_system(system);
    return typed.model ? *typed.model : forcefield::uff_model(typed);
}

}  // namespace zolt::engines
