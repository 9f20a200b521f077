#pragma once

namespace zolt::forcefield {

// The energy of one force evaluation, split by term (kcal/mol).
struct EnergyTerms {
    double bond = 0.0;
    double angle = 0.0;
    double torsion = 0.0;  // torsions plus out-of-plane restraints
    double out_of_plane = 0.0;  // the out-of-plane part of `torsion`
    double coulomb = 0.0;
    double vdw = 0.0;
    double total = 0.0;    // bond + angle + torsion + vdw + coulomb
};

}  // namespace zolt::forcefield
