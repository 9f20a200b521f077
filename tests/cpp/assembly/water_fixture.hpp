#pragma once
#include "zolt/model/atom.hpp"

namespace zolt::test {

inline Atom make_atom(const char* element, double x, double y, double z) {
    Atom a;
    a.element = element;
    a.atom_type = element;
    a.position = {x, y, z};
    return a;
}

// A rigid water molecule: O at the origin, two hydrogens in the xy-plane.
inline MoleculeTemplate water() {
    MoleculeTemplate t;
    t.atoms = {make_atom("O", 0, 0, 0), make_atom("H", 0.9572, 0, 0), make_atom("H", -0.24, 0.927, 0)};
    t.bonds = {{0, 1, 1.0}, {0, 2, 1.0}};
    return t;
}

}  // namespace zolt::test
