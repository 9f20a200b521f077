/*
 * Checks two table-driven calculations: the steric number of an atom, from its element and bond
 * orders, and the target length of a bond, from its two elements and its order. Each table row is
 * turned into a tiny molecule with default positions, so the results rest on elements and bonds
 * rather than coordinates. Failures print the row, which identifies the case without a debugger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolt/construct/vsepr_geometry.hpp"
#include "zolt/construct/vsepr_passes.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using namespace zolt::construct;

// Steric number = bonds + round(max(valence - sum of orders, 0) / 2), halves rounded up; for Li to
// Ne at most max(bonds, 4).
TEST(VseprGeometry, StericNumbersOfTypicalCentres) {
    // The length of orders is the bond count. The charge in formal is set on the centre to show it
    // has no effect: a carbocation still gives 3 + round((4 - 3) / 2) = 4, where counting the
    // charge would give 3.
    struct Case { const char* what; const char* centre; float formal; std::vector<double> orders; std::uint64_t sn; };
    const Case cases[] = {
        {"sp3 carbon", "C", 0, {1, 1, 1, 1}, 4},
        {"carbonyl carbon", "C", 0, {2, 1, 1}, 3},
        {"aromatic carbon", "C", 0, {1.5, 1.5, 1}, 3},
        {"alkyne carbon", "C", 0, {3, 1}, 2},
        {"water oxygen: 2 + 2", "O", 0, {1, 1}, 4},
        {"carbonyl oxygen: 1 + 2", "O", 0, {2}, 3},
        {"pyridine nitrogen: 2 + round(1.0)", "N", 0, {1.5, 1.5}, 3},
        {"pyrrole nitrogen: 3 + round(0.5)", "N", 0, {1.5, 1.5, 1}, 4},
        {"carbocation ignores its charge: 3 + round(0.5)", "C", 1, {1, 1, 1}, 4},
        {"ammonium nitrogen: 4 + round(0.5), held to the octet", "N", 1, {1, 1, 1, 1}, 4},
        {"hydronium oxygen: 3 + round(1.5), held to the octet", "O", 1, {1, 1, 1}, 4},
        {"second-period atom with five bonds keeps its bond count", "C", 0, {1, 1, 1, 1, 1}, 5},
        {"attachment atom, 8 electrons: 1 + round(3.5)", "R", 0, {1}, 5},
        {"hydrogen", "H", 0, {1}, 1},
        {"hexavalent sulfur", "S", 0, {1, 1, 1, 1, 1, 1}, 6},
        {"pentavalent phosphorus", "P", 0, {1, 1, 1, 1, 1}, 5},
        {"iron counts 8 electrons: 2 + 3", "Fe", 0, {1, 1}, 5},
        {"manganese counts Z - 18 = 7: 2 + round(2.5)", "Mn", 0, {1, 1}, 5},
        {"isolated fluorine: round(3.5)", "F", 0, {}, 4},
        {"over-bonded carbon has no lone pairs", "C", 0, {2, 2, 2}, 3},
    };
    for (const auto& c : cases) {
        // Atom 0 is the centre and atom k + 1 the far end of bond k; with no orders the centre
        // stands alone.
        std::vector<Atom> atoms(1 + c.orders.size());
        atoms[0].element = c.centre;
        atoms[0].formal_charge = c.formal;
        std::vector<Bond> bonds;
        for (std::size_t k = 0; k < c.orders.size(); ++k) {
            atoms[k + 1].element = "H";
            // Alternate which end names the centre.
            bonds.push_back(k % 2 ? Bond{0, k + 1, c.orders[k]} : Bond{k + 1, 0, c.orders[k]});
        }
        // The single-atom function and the whole-molecule one must agree on the centre.
        EXPECT_EQ(calculate_steric_number(0, atoms, bonds), c.sn) << c.what;
        EXPECT_EQ(steric_numbers(atoms, bonds)[0], c.sn) << c.what;
    }
    // With one atom, index 1 is the first past the end and must throw, even with no bonds.
    std::vector<Atom> one(1);
    EXPECT_THROW(calculate_steric_number(1, one, {}), InternalFault);
}

// Target = (r_i + r_j) / 100 * factor, radii C 76, H 31, R (unknown) 150 pm.
TEST(VseprGeometry, BondTargetLengths) {
    struct Case { const char* a; const char* b; double order; double length; };
    // Orders on both sides of 1.5, 2 and 3 pin the factor steps as inclusive from below: 1.49
    // keeps 1.52, while 1.5 already gives 1.52 * 0.92 = 1.3984.
    const Case cases[] = {
        {"C", "C", 1.0, 1.52},  {"C", "C", 1.49, 1.52},  {"C", "C", 1.5, 1.52 * 0.92},  {"C", "C", 2.0, 1.52 * 0.88},
        {"C", "C", 2.99, 1.52 * 0.88}, {"C", "C", 3.0, 1.52 * 0.82}, {"C", "H", 1.0, 1.07}, {"R", "C", 1.0, 2.26},
        {"Pb", "I", 1.0, 2.85}, {"Xe", "Li", 1.0, 2.78},
    };
    for (const auto& c : cases) {
        std::vector<Atom> atoms(2);
        atoms[0].element = c.a;
        atoms[1].element = c.b;
        EXPECT_NEAR(bond_target_lengths(atoms, {{0, 1, c.order}})[0], c.length, 1e-12) << c.a << c.b << c.order;
    }
}
