/*
 * Pins the UFF label that typing gives an atom from its element, its number of bonds and their
 * orders. One helper builds a small star of atoms and returns the label of its centre, which a
 * table of cases then checks. The other tests cover a whole ring, what has to be called after
 * bonds are edited, and the refusal of a bond that points past the atoms.
 */
#include <gtest/gtest.h>

#include "ff_test_support.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

// A centre atom of element z bonded to neighbours of the given elements with the given orders;
// returns the centre's label.
std::string centre_label(std::uint32_t z, std::vector<std::pair<std::uint32_t, float>> neighbours) {
    // The centre is atom 0, and all atoms sit at the origin, so the labels can't depend on
    // geometry.
    std::vector<TypedAtom> atoms{TypedAtom(z, Vec3::Zero())};
    std::vector<TypedBond> bonds;
    for (const auto& [element, order] : neighbours) {
        atoms.emplace_back(element, Vec3::Zero());
        // The neighbour was appended just before, so its index is the current size minus one.
        bonds.push_back({0, atoms.size() - 1, order});
    }
    // Typing happens during construction. The label is returned by value, so it outlives the
    // temporary system.
    return TypedSystem(std::move(atoms), std::move(bonds), UnitCell::none()).atoms[0].uff_type;
}

}  // namespace

TEST(Typing, LabelsFromElementAndBonds) {
    struct Case {
        const char* what;
        std::uint32_t z;
        std::vector<std::pair<std::uint32_t, float>> neighbours;
        const char* label;
    };
    // Several cases differ in one property only. Ethene carbon and the carbon with three single
    // bonds both have three neighbours, but the double bond turns C_2 into C_R. Pyridine and
    // pyrrole nitrogen share two 1.5 bonds, and the third neighbour turns N_2 into N_R. For sulfur
    // with two neighbours the order sum matters: 2 + 2 = 4 gives S_3+4, while 3 + 2 = 5 gives
    // S_3+6. Phosphorus goes from P_3+3 at sum 3 to P_3+5 at 4.5 and 5.
    const Case cases[] = {
        {"aromatic carbon", 6, {{6, 1.5f}, {6, 1.5f}, {1, 1.0f}}, "C_R"},
        {"ethene carbon", 6, {{6, 2.0f}, {1, 1.0f}, {1, 1.0f}}, "C_R"},
        {"three single bonds", 6, {{6, 1.0f}, {1, 1.0f}, {1, 1.0f}}, "C_2"},
        {"four single bonds", 6, {{6, 1.0f}, {1, 1.0f}, {1, 1.0f}, {1, 1.0f}}, "C_3"},
        {"nitrile carbon", 6, {{7, 3.0f}, {6, 1.0f}}, "C_1"},
        {"lone carbon", 6, {}, "C_3"},
        {"carbonyl oxygen", 8, {{6, 2.0f}}, "O_2"},
        {"hydroxyl oxygen", 8, {{6, 1.0f}, {1, 1.0f}}, "O_3"},
        {"furan oxygen", 8, {{6, 1.5f}, {6, 1.5f}}, "O_R"},
        {"lone oxygen", 8, {}, "O_3"},
        {"amide nitrogen", 7, {{6, 1.0f}, {1, 1.0f}, {1, 1.0f}}, "N_3"},
        {"pyridine nitrogen", 7, {{6, 1.5f}, {6, 1.5f}}, "N_2"},
        {"pyrrole nitrogen", 7, {{6, 1.5f}, {6, 1.5f}, {1, 1.0f}}, "N_R"},
        {"nitrile nitrogen", 7, {{6, 3.0f}}, "N_1"},
        {"ammonium nitrogen", 7, {{1, 1.0f}, {1, 1.0f}, {1, 1.0f}, {1, 1.0f}}, "N_3"},
        {"sulfone sulfur", 16, {{8, 2.0f}, {8, 2.0f}, {6, 1.0f}, {6, 1.0f}}, "S_3+6"},
        {"thioether sulfur", 16, {{6, 1.0f}, {6, 1.0f}}, "S_3+2"},
        {"three-bond sulfur", 16, {{6, 1.0f}, {6, 1.0f}, {8, 2.0f}}, "S_3+4"},
        {"thione sulfur", 16, {{6, 2.0f}}, "S_2"},
        {"thiophene sulfur", 16, {{6, 1.5f}, {6, 1.5f}}, "S_R"},
        {"sulfur, order sum 4", 16, {{8, 2.0f}, {8, 2.0f}}, "S_3+4"},
        {"sulfur, order sum 5", 16, {{8, 3.0f}, {8, 2.0f}}, "S_3+6"},
        {"lone sulfur", 16, {}, "S_3+2"},
        {"phosphate phosphorus", 15, {{8, 1.0f}, {8, 1.0f}, {8, 1.0f}, {8, 2.0f}}, "P_3+5"},
        {"phosphine phosphorus", 15, {{1, 1.0f}, {1, 1.0f}, {1, 1.0f}}, "P_3+3"},
        {"P with order sum 4.5", 15, {{8, 1.5f}, {8, 3.0f}}, "P_3+5"},
        {"hydrogen", 1, {{6, 1.0f}}, "H_"},
        {"fluorine", 9, {{6, 1.0f}}, "F_"},
        {"chlorine", 17, {{6, 1.0f}}, "Cl"},
        {"bromine", 35, {{6, 1.0f}}, "Br"},
        {"iodine", 53, {{6, 1.0f}}, "I_"},
        {"silicon", 14, {{6, 1.0f}}, "Si_"},
        {"iron", 26, {}, "Fe_"},
        {"lawrencium", 103, {}, "Lr_"},
        {"unknown element", 0, {}, "X_"},
        {"beyond the table", 104, {}, "X_"},
    };
    // The returned label is a std::string, so the comparison with the table entry is by content
    // and not by pointer.
    for (const auto& c : cases) EXPECT_EQ(centre_label(c.z, c.neighbours), c.label) << c.what;
}

TEST(Typing, BenzeneAndRetypingAfterBondChanges) {
    // Benzene: six aromatic ring bonds plus one C-H per carbon.
    std::vector<TypedAtom> atoms;
    std::vector<TypedBond> bonds;
    for (int k = 0; k < 6; ++k) atoms.emplace_back(6, Vec3::Zero());
    for (int k = 0; k < 6; ++k) atoms.emplace_back(1, Vec3::Zero());
    for (std::size_t k = 0; k < 6; ++k) {
        // The modulo closes the ring: carbon 5 bonds to carbon 0. Hydrogen k + 6 belongs to carbon
        // k.
        bonds.push_back({k, (k + 1) % 6, 1.5f});
        bonds.push_back({k, k + 6, 1.0f});
    }
    TypedSystem benzene(atoms, bonds, UnitCell::none());
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(benzene.atoms[k].uff_type, "C_R");
        EXPECT_EQ(benzene.atoms[k + 6].uff_type, "H_");
        EXPECT_EQ(uff_label_of(benzene.atom_params()[k]), "C_R");
    }
    // Dropping the hydrogens leaves carbons with two bonds; typing again (and the parameter cache) follows.
    benzene.bonds.resize(0);
    for (std::size_t k = 0; k < 6; ++k) benzene.bonds.push_back({k, (k + 1) % 6, 1.5f});
    // Editing the bond list doesn't change the stored labels by itself, so typing has to be run
    // again. The hydrogens are still in the atom list, now without bonds.
    benzene.auto_assign_uff_types();
    // With two neighbours left the carbon becomes C_1, although both bonds still have order 1.5.
    EXPECT_EQ(benzene.atoms[0].uff_type, "C_1");
    EXPECT_EQ(uff_label_of(benzene.atom_params()[0]), "C_1");
    // A label set by hand is picked up by the next parameter lookup.
    benzene.atoms[1].uff_type = "Si_";
    // The parameter entry carries its own name, so the atom label Si_ is looked up as Si3.
    EXPECT_EQ(uff_label_of(benzene.atom_params()[1]), "Si3");
}

TEST(Typing, BondIndexBeyondTheAtomsIsAnInternalFault) {
    std::vector<TypedAtom> atoms{TypedAtom(6, Vec3::Zero())};
    // One atom and a bond 0-1: index 1 is already past the end, and the constructor throws.
    EXPECT_THROW(TypedSystem(atoms, {{0, 1, 1.0f}}, UnitCell::none()), zolt::InternalFault);
}
