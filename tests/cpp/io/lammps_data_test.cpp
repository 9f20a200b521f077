/*
 * Checks that a LAMMPS data file is read into a topology whose atoms stand in id order and whose
 * bonds are pairs of positions in that order. Small files written as text cover the atom styles,
 * the source of each element and the errors, and a sample of bead chains covers a larger system.
 * Elements come from a label in the Masses section or else from the mass, and the type number
 * takes their place when neither fits.
 */
#include <gtest/gtest.h>

#include "temp_file.hpp"
#include "zolt/io/lammps_data.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using test::TempFile;

namespace {

// Three atoms of style full listed out of id order; types 1 (C_3) and 2 (mass of oxygen, no label).
const char* kFull = R"(a test cell

3 atoms
2 bonds
2 atom types

0 10 xlo xhi
0 10 ylo yhi
0 10 zlo zhi

Masses

1 12.011 # C_3
2 15.9994

Atoms # full

3 7 2 -0.5 1.0 2.0 3.0
1 7 1 0.25 0.0 0.0 0.0 0 0 1
2 9 1 0.25 1.5 0.0 0.0

Velocities

1 0 0 0
2 0 0 0
3 0 0 0

Bonds

1 1 1 2
2 1 3 2
)";

}  // namespace

// The file lists ids 3, 1, 2, so both the atoms and the bond ends have to be mapped to id order. A
// bond line reads number, type, id, id: "2 1 3 2" joins ids 3 and 2, which become indices 2 and 1
// with their order kept. The Velocities section between Atoms and Bonds must not disturb either of
// them.
TEST(LammpsData, FullStyleAtomsInIdOrderWithElementsMassesAndBonds) {
    const TempFile file(kFull, ".data");
    const AtomTopology topology = io::read_lammps_data_topology(file.path());
    ASSERT_EQ(topology.atoms.size(), 3u);
    const struct { std::uint64_t id, molecule, type; const char* element; double mass; } expected[] = {
        {1, 7, 1, "C", 12.011}, {2, 9, 1, "C", 12.011}, {3, 7, 2, "O", 15.9994}};
    for (std::size_t i = 0; i < 3; ++i) {
        const AtomInfo& a = topology.atoms[i];
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(a.id, expected[i].id);
        EXPECT_EQ(a.molecule, expected[i].molecule);
        EXPECT_EQ(a.type_id, expected[i].type);
        EXPECT_EQ(a.element, expected[i].element);  // from the label "C_3", from the mass for type 2
        EXPECT_DOUBLE_EQ(a.mass, expected[i].mass);
    }
    // Bonds between ids (1, 2) and (3, 2), as indices of the id order.
    EXPECT_EQ(topology.bonds, (BondPairs{{0, 1}, {2, 1}}));
}

TEST(LammpsData, BeadSpringSampleFromLammps) {
    // Written for the chains run: style bond, 20 chains of 10 beads, masses 1.0 (no element).
    const AtomTopology topology = io::read_lammps_data_topology(test::example_file("chains.data"));
    ASSERT_EQ(topology.atoms.size(), 200u);
    // A chain of 10 beads has 9 bonds, so 20 chains have 180.
    ASSERT_EQ(topology.bonds.size(), 180u);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(topology.atoms[i].id, i + 1);
        // Ten beads in a row share a molecule: i = 9 still gives 1, i = 10 gives 2.
        EXPECT_EQ(topology.atoms[i].molecule, i / 10 + 1);
        const std::uint64_t type = (i % 10 == 0 || i % 10 == 9) ? 1 : 2;  // chain ends are type 1
        EXPECT_EQ(topology.atoms[i].type_id, type);
        // Hydrogen at 1.008 is the nearest element, so matching by mass has to be tighter than
        // 0.008 for these beads to stay without one.
        EXPECT_EQ(topology.atoms[i].element, std::to_string(type));  // 1.0 amu is no element's mass
    }
    EXPECT_EQ(topology.bonds.front(), (std::array<std::uint64_t, 2>{0, 1}));
}

TEST(LammpsData, StylesWithoutCommentAreToldByTheirColumns) {
    // Without image flags a line has 5 words for atomic, 6 for molecular and 7 for full; three
    // flags bring molecular to 9. The atomic style has no molecule column, so its molecule is 0.
    const struct { const char* atoms; std::uint64_t molecule, type; } cases[] = {
        {"1 4 2 0.0 0.0 0.0\n", 4, 2},             // molecular
        {"1 4 2 0.0 0.0 0.0 1 0 0\n", 4, 2},       // molecular with image flags
        {"1 2 0.0 0.0 0.0\n", 0, 2},               // atomic
        {"1 4 2 0.3 0.0 0.0 0.0\n", 4, 2},         // full
    };
    for (const auto& c : cases) {
        const TempFile file(std::string("title\n\n1 atoms\n\nAtoms\n\n") + c.atoms, ".data");
        const AtomTopology topology = io::read_lammps_data_topology(file.path());
        ASSERT_EQ(topology.atoms.size(), 1u) << c.atoms;
        EXPECT_EQ(topology.atoms[0].molecule, c.molecule) << c.atoms;
        EXPECT_EQ(topology.atoms[0].type_id, c.type) << c.atoms;
    }
}

TEST(LammpsData, MalformedFilesNameTheFileAndLine) {
    const struct { const char* text; const char* message; } cases[] = {
        {"t\n\n1 atoms\n\nAtoms # sphere\n\n1 1 1 0 0 0\n", "line 5: Atom style \"sphere\" is not read"},
        {"t\n\n2 atoms\n\nAtoms # atomic\n\n1 1 0 0 0\n1 1 0 0 0\n", "line 8: Atom id 1 is listed twice"},
        {"t\n\n2 atoms\n\nAtoms # atomic\n\n1 1 0 0 0\n", "The header announces 2 atoms, the Atoms section holds 1"},
        {"t\n\nAtoms # atomic\n\n1 1 0 0 0\n\nBonds\n\n1 1 1 5\n", "line 9: A bond names atom id 5"},
        // A bond without a direction, and bonds that would weigh twice in averages over bonds.
        {"t\n\nAtoms # atomic\n\n1 1 0 0 0\n\nBonds\n\n1 1 1 1\n", "line 9: Bond 1 joins atom id 1 to itself"},
        {"t\n\nAtoms # atomic\n\n1 1 0 0 0\n2 1 1 0 0\n3 1 2 0 0\n\nBonds\n\n1 1 1 2\n2 1 2 3\n3 1 3 2\n4 1 1 2\n",
         "line 13: The bond between atom ids 2 and 3 is listed twice (first on line 12)"},
        {"t\n\nAtoms # atomic\n\n1 x 0 0 0\n", "line 5: invalid digit found in string"},
        {"t\n\nAtoms # full\n\n1 1 1 0 0\n", "line 5: An atom line of style full needs 7 words (found 5)"},
        {"t\n\n1 atoms\n", "The file has no Atoms section"},
        {"", "The file is empty"},
    };
    for (const auto& c : cases) {
        const TempFile file(c.text, ".data");
        try {
            io::read_lammps_data_topology(file.path());
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Error& e) {
            const std::string message = e.what();
            // The path is part of the same message here, so both pieces are searched for instead
            // of comparing the whole text.
            EXPECT_NE(message.find(file.path()), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}
