#pragma once
// Bond angles of a template measured against the natural angle of their centre.
#include <cstddef>

#include "zolt/model/atom.hpp"

namespace zolt::construct {

struct AngleStrain {
    std::size_t strained = 0;  // angles further than the tolerance from their natural value
    double worst = 0.0;        // largest deviation of any checked angle, degrees
};

// Fewer strained angles first, then the smaller worst deviation.
bool less_strained(const AngleStrain& a, const AngleStrain& b);

// Checks every angle a-c-b at a centre c with two to four neighbours. The natural angle is the
// UFF theta0 of c's type (typed as for relaxation), or, when the type selects no parameter row,
// the VSEPR target of c's steric number. Centres whose natural angle is 90 degrees or less
// (square-planar and octahedral types, where 180-degree pairs are natural too) and angles inside
// three- and four-membered rings are not checked.
// Throws zolt::Error when a bond names an atom index beyond the atoms.
AngleStrain measure_angle_strain(const MoleculeTemplate& molecule, double tolerance_degrees);

}  // namespace zolt::construct
