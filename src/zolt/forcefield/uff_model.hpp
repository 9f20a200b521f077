#pragma once
// UFF as a ForceFieldModel: the parameters our UFF evaluation derives from the atoms' labels and
// bonds, written out term by term. Its bonded terms are the evaluation's (the same functions
// compute the coefficients); its pair rules are UFF's: geometric mixing, 1-3 pairs x0.1 and
// 1-4 pairs x0.5 in the van der Waals term, a taper from 0.9 rc, and every included pair's
// Coulomb term at half strength. The UFF evaluation additionally caps large forces, which the
// model does not describe.
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/forcefield/typed_system.hpp"

namespace zolt::forcefield {

// Bonds follow the bond list; angles every pair of neighbours of every centre; torsions every
// i-j-k-l about every bond j-k (i != k, l != j, l != i) with a non-zero barrier, once per visit of
// the evaluation; plane restraints every planar centre with three neighbours. Throws zolt::Error
// naming the first atom (one-based) whose label selects no parameter row.
ForceFieldModel uff_model(TypedSystem& system);

}  // namespace zolt::forcefield
