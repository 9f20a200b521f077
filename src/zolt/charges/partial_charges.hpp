#pragma once
#include "zolt/model/atom.hpp"
#include "zolt/model/system.hpp"

namespace zolt::charges {

// Gasteiger charges (6 iterations, damping 0.5) stored in each atom's `charge`, shifted evenly so
// that they add up to the total formal charge. An empty template or system is left unchanged.
void assign_partial_charges(MoleculeTemplate& molecule);
void assign_partial_charges(System& system);

}  // namespace zolt::charges
