/*
 * Checks how MOL2 text becomes atoms, bonds and a cell, and how a System is written back as MOL2.
 * The reader tests parse short in-memory texts and one sample file; parse_mol2_internal leaves a
 * missing cell empty, while parse_mol2_as_system fills in a default one. The writer tests compare
 * the output of write_mol2_full with expected text or feed it back to the reader, so a change on
 * either side can break them. Atoms are numbered from 1 in the text but from 0 in memory, which is
 * why ids and bond indices come out one lower than written.
 */
#include <gtest/gtest.h>

#include "zolt/io/mol2.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

using namespace zolt;

namespace {

// Gives the message of the Error that parsing raises, or an empty string when parsing succeeds, so
// an expected refusal that does not happen shows up as a failed comparison. Exceptions of other
// types pass through and fail the calling test.
std::string error_of(std::string_view text) {
    try {
        io::parse_mol2_internal(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(Mol2Reader, ReadsAtomsBondsAndSkipsNoise) {
    // Mixes CRLF and LF line ends, comments before and inside sections, an empty line and a
    // section whose lines must not be taken for atoms or bonds. The padded name line must come
    // back trimmed.
    const std::string text =
        "# leading comment\r\n"
        "@<TRIPOS>MOLECULE\r\n"
        "  water \r\n"
        "3 2\r\n"
        "@<TRIPOS>ATOM\r\n"
        "1 O1 0.0 0.0 0.0 O.3 1 HOH -0.8\r\n"
        "   # a comment inside a section\n"
        "\n"
        "2 H1 0.9572 0 0 H\n"
        "3 H2 -0.24 0.927 0.0 H 1 HOH abc\n"
        "4 X 1 2 3\n"  // five tokens: skipped
        "@<TRIPOS>SUBSTRUCTURE\n"
        "1 HOH 1\n"
        "@<TRIPOS>BOND\n"
        "1 1 2 1\n"
        "2 1 +3 ar\n"
        "3 1 2\n";  // three tokens: skipped
    const io::Mol2Data d = io::parse_mol2_internal(text);
    EXPECT_EQ(d.name, "water");
    ASSERT_EQ(d.atoms.size(), 3u);
    EXPECT_EQ(d.atoms[0].id, 0u);
    EXPECT_EQ(d.atoms[0].element, "O");
    EXPECT_EQ(d.atoms[0].atom_type, "O.3");
    EXPECT_DOUBLE_EQ(d.atoms[0].charge, -0.8);
    // The line says HOH, yet the molecule name wins: the atoms show a single substructure number,
    // 1, and substructure names replace the molecule name when there are at least two numbers.
    EXPECT_EQ(d.atoms[0].res_name, "water");
    EXPECT_DOUBLE_EQ(d.atoms[1].position.x(), 0.9572);
    EXPECT_DOUBLE_EQ(d.atoms[1].charge, 0.0);  // fewer than nine tokens
    EXPECT_DOUBLE_EQ(d.atoms[2].charge, 0.0);  // unparsable charge
    ASSERT_EQ(d.bonds.size(), 2u);
    // The text has "+3": the leading plus is accepted, and 3 becomes the zero-based index 2.
    EXPECT_EQ(d.bonds[1].j, 2u);
    EXPECT_DOUBLE_EQ(d.bonds[1].order, 1.5);
    EXPECT_FALSE(d.cell.has_value());
}

TEST(Mol2Reader, BondTypes) {
    // "ar" and "am" both count as 1.5, while "du", "un" and the unlisted "4" end up as single
    // bonds rather than as errors.
    const std::pair<const char*, double> cases[] = {
        {"1", 1.0}, {"2", 2.0}, {"3", 3.0}, {"ar", 1.5}, {"am", 1.5}, {"du", 1.0}, {"un", 1.0}, {"4", 1.0}};
    for (const auto& [type, order] : cases) {
        // The text ends right after the bond type with no newline, so the last line must also be
        // read when the file ends on it.
        const std::string text = std::string("@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 ") + type;
        EXPECT_DOUBLE_EQ(io::parse_mol2(text).bonds.at(0).order, order) << type;
    }
}

// Force-field types in lower case (GAFF2, as antechamber and our GAFF2 cells write them) say
// nothing of the element ("ca" is aromatic carbon, not calcium): the atom name does.
TEST(Mol2Reader, ElementsOfForceFieldTypesComeFromTheAtomNames) {
    // The first four types start in lower case, so the element comes from the name with its digits
    // dropped: "Cl2" gives Cl and "O7" gives O. In the last two lines the type and the name point
    // to the same element.
    const std::string text = "@<TRIPOS>ATOM\n1 C1 0 0 0 ca\n2 Cl2 1 0 0 cl\n3 H 2 0 0 hc\n4 O7 3 0 0 os\n"
                             "5 N 4 0 0 N.am\n6 Ca 5 0 0 Ca\n";
    std::vector<std::string> elements;
    for (const Atom& a : io::parse_mol2(text).atoms) elements.push_back(a.element);
    EXPECT_EQ(elements, (std::vector<std::string>{"C", "Cl", "H", "O", "N", "Ca"}));
}

TEST(Mol2Reader, CrysinBuildsTheCell) {
    // A text without atoms is still accepted, and right angles must give a diagonal matrix with
    // the lengths 10, 20 and 30 on it.
    const auto ortho = io::parse_mol2_as_system("@<TRIPOS>CRYSIN\n10 20 30 90 90 90 1 1\n");
    EXPECT_TRUE(ortho.cell.isApprox(Eigen::Matrix3d(Eigen::Vector3d(10, 20, 30).asDiagonal()), 1e-12));
    // Hexagonal cell: b at 120 degrees from a in the xy-plane, c along z.
    const auto hex = io::parse_mol2_internal("@<TRIPOS>CRYSIN\n2 2 5 90 90 120 1 1\n@<TRIPOS>CRYSIN\n4 4 5 90 90 120\n");
    // The text holds two CRYSIN sections and the later one counts: its edge b of 4 gives -2 and
    // 3.464 in the second column, where the earlier edge of 2 would give -1 and 1.732.
    ASSERT_TRUE(hex.cell.has_value());
    EXPECT_NEAR((*hex.cell)(0, 1), -2.0, 1e-12);            // 4 cos 120
    EXPECT_NEAR((*hex.cell)(1, 1), 4 * std::sqrt(0.75), 1e-12);
    EXPECT_NEAR((*hex.cell)(2, 2), 5.0, 1e-12);
    // Without CRYSIN the system gets a cube with 20 Å edges, and its stored inverse must match: 1
    // / 20 = 0.05 on the diagonal.
    const auto none = io::parse_mol2_as_system("@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n");
    EXPECT_TRUE(none.cell.isApprox(Eigen::Matrix3d(Eigen::Vector3d::Constant(20.0).asDiagonal())));
    EXPECT_TRUE(none.inv_cell.isApprox(Eigen::Matrix3d(Eigen::Vector3d::Constant(0.05).asDiagonal())));
}

TEST(Mol2Reader, Errors) {
    // Atom numbers are read as unsigned, so "-1" fails on its sign, and the twenty-digit number
    // fails because it exceeds the 64-bit maximum of about 1.8e19. The last two cases parse as
    // numbers but name atoms that do not exist: 2 is past the single atom, and 0 has no zero-based
    // index. Their messages use the file's numbering from 1.
    const std::pair<const char*, const char*> cases[] = {
        {"@<TRIPOS>ATOM\nx C 0 0 0 C.3\n", "invalid digit found in string"},
        {"@<TRIPOS>ATOM\n-1 C 0 0 0 C.3\n", "invalid digit found in string"},
        {"@<TRIPOS>ATOM\n99999999999999999999 C 0 0 0 C.3\n", "number too large to fit in target type"},
        {"@<TRIPOS>ATOM\n1 C 0 zero 0 C.3\n", "invalid float literal"},
        {"@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>BOND\n1 1 b 1\n", "invalid digit found in string"},
        {"@<TRIPOS>CRYSIN\n10 20 x 90 90 90\n", "invalid float literal"},
        {"@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 1\n",
         "Bond 1 joins atoms 1 and 2, but the structure has 1 atoms"},
        {"@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>BOND\n1 0 1 1\n",
         "atom number 0 is not allowed: atoms are numbered from 1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(error_of(text), message) << text;
}

TEST(Mol2Reader, RealFileFromAnotherProgram) {
    const auto t = io::parse_mol2(util::read_text_file(ZOLT_TEST_DATA "/ethyl_acetate.mol2"));
    ASSERT_EQ(t.atoms.size(), 14u);
    // Ethyl acetate has no ring, so its 14 atoms are joined by 14 - 1 = 13 bonds.
    ASSERT_EQ(t.bonds.size(), 13u);
    EXPECT_EQ(t.atoms[3].atom_type, "C.2");
    EXPECT_EQ(t.atoms[6].element, "H");
    EXPECT_EQ(t.atoms[0].res_name, "*****");
    EXPECT_DOUBLE_EQ(t.bonds[3].order, 2.0);
    double total = 0;
    for (const auto& a : t.atoms) total += a.charge;
    // The molecule is neutral, so its partial charges cancel; the tolerance leaves room for the
    // rounding of the charges in the file.
    EXPECT_NEAR(total, 0.0, 1e-3);
}

TEST(Mol2Writer, ExactLines) {
    System s = System::with_cell(Eigen::Matrix3d(Eigen::Vector3d(10, 20, 30).asDiagonal()));
    Atom cl;
    cl.element = "Cl";
    // "XX" stands for no known type: the writer puts the element, Cl, in the type column instead.
    // The residue is left unset here and is written as number 1 with the name RES.
    cl.atom_type = "XX";
    cl.position = {1.5, -2.25, 0.0};
    cl.charge = -0.125;
    Atom c;
    c.element = "C";
    c.atom_type = "C.ar";
    c.id = 1;
    c.res_id = 7;
    // The accented letter checks that upper-casing goes beyond ASCII and that padding counts
    // characters, not bytes: name and charge together take 19 columns on both atom lines, although
    // È is two bytes in UTF-8.
    c.res_name = "benzène";
    s.atoms = {cl, c};
    // Orders need not be exact: 1.45 is close enough to 1.5 to be written as "ar", while 1.39 is
    // not and becomes 1; 2.05 becomes 2.
    s.bonds = {{0, 1, 1.45}, {0, 1, 1.39}, {1, 0, 2.05}, {0, 1, 3.0}};
    const std::string expected =
        "@<TRIPOS>MOLECULE\n"
        "ZOLT_System\n"
        "    2     4     1     0     0\n"
        "SMALL\nUSER_CHARGES\n\n"
        "@<TRIPOS>ATOM\n"
        "      1 Cl         1.500000  -2.250000   0.000000 Cl           1 RES       -0.125000\n"
        "      2 C          0.000000   0.000000   0.000000 C.ar         7 BENZÈNE    0.000000\n"
        "@<TRIPOS>BOND\n"
        "     1      1      2  ar\n"
        "     2      1      2   1\n"
        "     3      2      1   2\n"
        "     4      1      2   3\n"
        "@<TRIPOS>CRYSIN\n"
        "   10.0000    20.0000    30.0000    90.0000    90.0000    90.0000 1 1\n";
    EXPECT_EQ(io::write_mol2_full(s, true), expected);
    const std::string no_cell = io::write_mol2_full(s, false);
    EXPECT_EQ(no_cell.find("CRYSIN"), std::string::npos);
}

TEST(Mol2Reader, SeveralSubstructuresBecomeResidues) {
    struct Case {
        const char* what;
        std::string atom_lines;
        std::vector<std::pair<std::string, std::uint64_t>> residues;  // (res_name, res_id) per atom
    };
    // What decides is the count of different substructure numbers, not of names. With two or more,
    // an atom takes its own name and number, with the case of the name kept ("sol"); otherwise all
    // atoms get the molecule name and residue 0. A line gives a usable substructure when it has
    // both a number and a name, so "x TOL" and a lone "3" fall back to the molecule name even
    // beside atoms that have residues.
    const Case cases[] = {
        {"two substructure numbers", "1 C 0 0 0 C.3 1 TOL 0\n2 C 1 0 0 C.3 1 TOL 0\n3 O 2 0 0 O.3 2 SOL 0\n",
         {{"TOL", 1}, {"TOL", 1}, {"SOL", 2}}},
        {"one number under two names keeps the molecule name", "1 C 0 0 0 C.3 1 TOL 0\n2 O 2 0 0 O.3 1 SOL 0\n",
         {{"cell", 0}, {"cell", 0}}},
        {"one substructure", "1 C 0 0 0 C.3 4 LIG\n2 C 1 0 0 C.3 4 LIG\n", {{"cell", 0}, {"cell", 0}}},
        {"no substructure columns", "1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n", {{"cell", 0}, {"cell", 0}}},
        {"lines without a readable substructure keep the molecule name",
         "1 C 0 0 0 C.3 1 TOL\n2 C 1 0 0 C.3\n3 C 2 0 0 C.3 x TOL\n4 O 3 0 0 O.3 2 sol\n5 O 4 0 0 O.3 3\n",
         {{"TOL", 1}, {"cell", 0}, {"cell", 0}, {"sol", 2}, {"cell", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto atoms = io::parse_mol2("@<TRIPOS>MOLECULE\ncell\n@<TRIPOS>ATOM\n" + c.atom_lines).atoms;
        ASSERT_EQ(atoms.size(), c.residues.size());
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            EXPECT_EQ(atoms[k].res_name, c.residues[k].first) << k;
            EXPECT_EQ(atoms[k].res_id, c.residues[k].second) << k;
        }
    }
}

TEST(Mol2Writer, ACellOfSeveralMoleculesKeepsItsResiduesWhenReadBack) {
    System s = System::with_cell(Eigen::Matrix3d::Identity() * 20.0);
    // Two residues share the name TOL and differ in number alone, so they stay apart only if the
    // number survives the round trip. Having three numbers also makes the reader use these columns
    // at all instead of the molecule name.
    const struct { const char* element; const char* res_name; std::uint64_t res_id; } rows[] = {
        {"C", "tol", 1}, {"C", "TOL", 1}, {"C", "TOL", 2}, {"O", "SOL", 3}, {"H", "", 3}};
    for (const auto& r : rows) {
        Atom a;
        a.element = r.element;
        a.atom_type = "XX";
        a.res_name = r.res_name;
        a.res_id = r.res_id;
        // The size before the push is the index the atom is about to get, so ids run from 0.
        a.id = s.atoms.size();
        s.atoms.push_back(a);
    }
    const System back = io::parse_mol2_as_system(io::write_mol2_full(s, true));
    ASSERT_EQ(back.atoms.size(), 5u);
    // Names are written upper-cased, and an empty one as RES.
    const std::pair<std::string, std::uint64_t> expected[] = {{"TOL", 1}, {"TOL", 1}, {"TOL", 2}, {"SOL", 3}, {"RES", 3}};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(back.atoms[k].res_name, expected[k].first) << k;
        EXPECT_EQ(back.atoms[k].res_id, expected[k].second) << k;
    }
}

TEST(Mol2Writer, RoundTripKeepsCellAndAtoms) {
    // Edge a lies along x and b in the xy-plane. CRYSIN stores just lengths and angles, so the
    // reader rebuilds the cell in this orientation; a cell turned any other way would come back
    // rotated and fail the comparison.
    Eigen::Matrix3d cell;
    cell.col(0) << 12, 0, 0;
    cell.col(1) << 3, 11, 0;
    cell.col(2) << -2, 1.5, 10;
    System s = System::with_cell(cell);
    Atom o;
    o.element = "O";
    o.atom_type = "O.3";
    o.position = {1.234567, 2.5, -3.75};
    o.charge = -0.834;
    s.atoms = {o, o};
    s.atoms[1].id = 1;
    s.bonds = {{0, 1, 1.0}};
    const System back = io::parse_mol2_as_system(io::write_mol2_full(s, true));
    ASSERT_EQ(back.atoms.size(), 2u);
    // The tolerance is looser than for positions because CRYSIN numbers are written with four
    // decimals and coordinates with six.
    EXPECT_TRUE(back.cell.isApprox(cell, 1e-4));
    EXPECT_TRUE(back.atoms[0].position.isApprox(o.position, 1e-6));
    EXPECT_DOUBLE_EQ(back.atoms[1].charge, -0.834);
    // Both atoms share one substructure, so they take the molecule name, which is the fixed one
    // the writer puts in the header.
    EXPECT_EQ(back.atoms[0].res_name, "ZOLT_System");
}

}  // namespace

namespace {

// Columns are split at whitespace, so a space inside a type would shift all later columns, and a
// newline inside a residue name would cut the atom line in two. The writer puts an underscore in
// place of each.
TEST(Mol2Writer, WhitespaceInsideValuesKeepsColumnsApart) {
    System s = System::with_cell(Eigen::Matrix3d::Identity());
    Atom a;
    a.element = "C";
    a.atom_type = "C 3";
    a.res_name = "my mol\nx";
    s.atoms = {a};
    const auto back = io::parse_mol2_internal(io::write_mol2_full(s, false));
    ASSERT_EQ(back.atoms.size(), 1u);
    EXPECT_EQ(back.atoms[0].atom_type, "C_3");
    EXPECT_NE(io::write_mol2_full(s, false).find(" MY_MOL_X "), std::string::npos);
}

}  // namespace

namespace {

// Two atoms 0.957 Å apart, one without an element, as a template from the builder gives them.
TEST(Mol2Writer, EveryAtomLineKeepsItsNineColumns) {
    System s = System::with_cell(Eigen::Matrix3d(Eigen::Vector3d::Constant(10.0).asDiagonal()));
    // Covers the pairings of a known or missing element with a placeholder or empty type. An empty
    // field would vanish when the line is split and pull the later columns to the left, so
    // something must be written in its place.
    const struct { const char* element; const char* type; } atoms[] = {{"O", "XX"}, {"", "XX"}, {"", ""}, {"H", ""}};
    for (std::size_t k = 0; k < std::size(atoms); ++k) {
        Atom a;
        a.element = atoms[k].element;
        a.atom_type = atoms[k].type;
        a.position = {0.957 * static_cast<double>(k), 1.5, 2.5};
        s.atoms.push_back(a);
    }
    const std::string text = io::write_mol2_full(s, true);
    const auto back = io::parse_mol2_internal(text);
    ASSERT_EQ(back.atoms.size(), 4u) << text;
    // Atoms without an element come back as "Du", whether their type was "XX" or empty; for O and
    // H the element fills in for the type.
    const char* elements_back[] = {"O", "Du", "Du", "H"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(back.atoms[k].element, elements_back[k]) << text;
        EXPECT_EQ(back.atoms[k].position, s.atoms[k].position) << text;
        EXPECT_DOUBLE_EQ(back.atoms[k].charge, 0.0);
    }
}

TEST(Mol2Writer, AtomsAreNumberedByPositionAsTheBondsCountThem) {
    // Two copies of a two-atom molecule keep their template ids (0, 1, 0, 1).
    System s = System::with_cell(Eigen::Matrix3d(Eigen::Vector3d::Constant(10.0).asDiagonal()));
    for (int copy = 0; copy < 2; ++copy) {
        for (std::uint64_t id = 0; id < 2; ++id) s.atoms.push_back(Atom{.element = "C", .atom_type = "C.3", .id = id});
    }
    // Bonds refer to positions in the atom list, so the second copy is joined by 2 and 3, written
    // as 3 and 4. Numbering the lines by template id would print 1, 2, 1, 2 and leave that bond
    // pointing at atoms that no line carries.
    s.bonds = {{0, 1, 1.0}, {2, 3, 1.0}};
    const auto back = io::parse_mol2_internal(io::write_mol2_full(s, false));
    ASSERT_EQ(back.atoms.size(), 4u);
    for (std::uint64_t k = 0; k < 4; ++k) EXPECT_EQ(back.atoms[k].id, k);
}

TEST(Mol2Reader, RefusesNumbersNoCellOrPositionCanHold) {
    const char* atom = "@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n";
    const struct { std::string text; const char* message; const char* place; } cases[] = {
        {"@<TRIPOS>ATOM\n1 C nan 0 0 C.3\n", "Coordinate x must be a finite number (got nan)", "line 2: \"1 C nan 0 0 C.3\""},
        {"@<TRIPOS>ATOM\n\n1 C 0 -inf 0 C.3\n", "Coordinate y must be a finite number (got -inf)", "line 3: \"1 C 0 -inf 0 C.3\""},
        {std::string(atom) + "@<TRIPOS>CRYSIN\n10 10 10 90 90 200 1 1\n",
         "The CRYSIN cell 10 10 10 90 90 200 is not usable: an angle is not between 0 and 180 degrees", "line 4: \"10 10 10 90 90 200 1 1\""},
        {std::string(atom) + "@<TRIPOS>CRYSIN\n-10 10 10 90 90 90 1 1\n",
         "The CRYSIN cell -10 10 10 90 90 90 is not usable: a length is not positive", "line 4: \"-10 10 10 90 90 90 1 1\""},
        {std::string(atom) + "@<TRIPOS>CRYSIN\n10 10 1e9 90 90 90 1 1\n",
         "The CRYSIN cell 10 10 1e9 90 90 90 is not usable: edge c is 1e+09 Å long, beyond 1e+08 Å",
         "line 4: \"10 10 1e9 90 90 90 1 1\""},
        {std::string(atom) + "@<TRIPOS>CRYSIN\n10 10 10 60 60 150 1 1\n",
         "The CRYSIN cell 10 10 10 60 60 150 is not usable: it holds a number that is not finite",
         "line 4: \"10 10 10 60 60 150 1 1\""},
    };
    for (const auto& c : cases) {
        try {
            // The second argument is the name that the error text gives for the source.
            io::parse_mol2_internal(c.text, "x.mol2");
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const Error& e) {
            const auto messages = error_messages(e);
            // An Error carries its cause: the first message says what is wrong and the second
            // where it was read. Stopping here on a wrong count keeps the index 1 below within
            // bounds.
            ASSERT_EQ(messages.size(), 2u) << c.text;
            EXPECT_EQ(messages[0], c.message);
            EXPECT_EQ(messages[1], std::string("while reading \"x.mol2\", ") + c.place);
        }
    }
}

}  // namespace

