#pragma once
#include "zolt/model/atom.hpp"

namespace zolt {

// Van der Waals volume of a molecule, Å³, by atomic contributions: the Bondi spheres of its atoms,
// less 5.92 Å³ for every bond and 3.8 Å³ for every ring (rings counted as bonds - atoms +
// connected parts). Elements without a contribution count as carbon; R atoms count nothing.
// About 17 Å³ for water and 92 Å³ for benzene: a liquid fills roughly half to two thirds of its
// volume this way, so molecules whose volumes add up to more than their cell cannot fit in it.
double van_der_waals_volume(const MoleculeTemplate& molecule);

}  // namespace zolt
