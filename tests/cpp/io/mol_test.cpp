/*
 * Pins down the MOL format as zolt reads and writes it: the fields taken from each line, the text
 * written and the wording of parse errors. Reader tests take their input from sample files or from
 * text put together out of a header helper and two ready atom lines. Writer tests compare the
 * output of write_mol with expected text, and several feed it back through parse_mol, so a change
 * of column layout on one side shows up on the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zolt/io/mol.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/text.hpp"

using namespace zolt;

namespace {

// Returns the file's content, not its path as the function of the same name in temp_file.hpp does.
std::string data_file(const std::string& name) { return util::read_file(std::string(ZOLT_TEST_DATA) + "/" + name); }

// A text that parses gives "(no error)", so a table case compares one string either way. An
// exception of another type passes through and fails the running test.
std::string error_of(std::string_view text) {
    try {
        io::parse_mol(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Header lines and a counts line for `atoms` atoms and `bonds` bonds, then `body`.
std::string mol_text(const std::string& counts, const std::string& body) {
    return "title\n  prog\n\n" + counts + "  0  0  0  0  0  0  0  0999 V2000\n" + body;
}

// Coordinates take ten columns each and the element starts at byte 31. Both lines end in a
// newline, so tests can append further lines directly.
const std::string kCarbon = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";
const std::string kOxygen = "    1.2000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n";

TEST(MolReader, ReadsAMoleculeFile) {
    const MoleculeTemplate mol = io::parse_mol(data_file("n_methylacetamide.mol"));
    ASSERT_EQ(mol.atoms.size(), 12u);
    ASSERT_EQ(mol.bonds.size(), 11u);
    // Third atom line: "    0.2351   -1.1351   -1.2994 O ..."
    const Atom& o = mol.atoms[2];
    EXPECT_EQ(o.element, "O");
    EXPECT_EQ(o.id, 2u);
    EXPECT_EQ(o.position, Eigen::Vector3d(0.2351, -1.1351, -1.2994));
    EXPECT_EQ(o.atom_type, "XX");
    EXPECT_EQ(o.res_id, 0u);
    EXPECT_EQ(o.charge, 0.0);
    for (const Atom& a : mol.atoms) EXPECT_EQ(a.res_name, "n_methylacetamide");
    // Second bond line "  2  3  2  0": the carbonyl double bond; the last "  5 12  1  0".
    EXPECT_EQ(mol.bonds[1].i, 1u);
    // The file numbers atoms from 1 while i and j are indices from 0, so 2 and 3 become 1 and 2.
    EXPECT_EQ(mol.bonds[1].j, 2u);
    EXPECT_EQ(mol.bonds[1].order, 2.0);
    EXPECT_EQ(mol.bonds[10].i, 4u);
    EXPECT_EQ(mol.bonds[10].j, 11u);
    EXPECT_EQ(mol.bonds[10].order, 1.0);
}

TEST(MolReader, ReadsKekuleRingAndFirstSdRecord) {
    const MoleculeTemplate furan = io::parse_mol(data_file("furan.mol"));
    ASSERT_EQ(furan.atoms.size(), 9u);
    ASSERT_EQ(furan.bonds.size(), 9u);
    EXPECT_EQ(furan.atoms[3].element, "O");
    int doubles = 0;
    for (const Bond& b : furan.bonds) doubles += b.order == 2.0;
    EXPECT_EQ(doubles, 2);

    // Methanol comes first (6 atoms, empty title); the ethylamine record after "$$$$" is not read.
    const MoleculeTemplate first = io::parse_mol(data_file("two_records.sdf"));
    ASSERT_EQ(first.atoms.size(), 6u);
    EXPECT_EQ(first.bonds.size(), 5u);
    EXPECT_EQ(first.atoms[1].element, "O");
    EXPECT_EQ(first.atoms[0].res_name, "");
}

TEST(MolReader, Errors) {
    // The coordinates and a blank take bytes 0 to 30 and "Cl" bytes 31 and 32. The element field
    // runs from 31 up to but not including 34, so its end falls between the two bytes of "é".
    const std::string clé = "    0.0000    0.0000    0.0000 Cl\xC3\xA9 0  0\n";  // "é" spans bytes 33-34
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // The bare V3000 line is shorter than the two counts fields and still gets the V3000 message,
    // so that check has to come before the length check. The short counts line is quoted without
    // its carriage return.
    const Case cases[] = {
        {"empty text", "", "Unexpected EOF in MOL counts line"},
        {"three lines", "a\nb\nc\n", "Unexpected EOF in MOL counts line"},
        {"V3000 counts", "t\n\n\n  0  0  0     0  0            999 V3000\n",
         "V3000 is not supported yet, please use V2000"},
        {"bare V3000", "t\n\n\nV3000", "V3000 is not supported yet, please use V2000"},
        {"short counts", "t\n\n\n  3\r\n", "Invalid MOL counts line: '  3'"},
        {"atoms cut short", mol_text("  2  1", kCarbon), "Unexpected EOF in atoms block"},
        {"bonds cut short", mol_text("  2  2", kCarbon + kOxygen + "  1  2  1\n"), "Unexpected EOF in bonds block"},
        {"bad coordinate", mol_text("  1  0", "    0.0000    0.0x00    0.0000 C   0\n"), "invalid float literal"},
        {"blank coordinate", mol_text("  1  0", "    0.0000              0.0000 C   0\n"),
         "cannot parse float from empty string"},
        {"cut inside a character", mol_text("  1  0", clé),
         "Cannot cut MOL line 5 at columns 31..34: byte 34 lies inside a multi-byte character"},
        {"bond to atom 0", mol_text("  2  1", kCarbon + kOxygen + "  0  2  1\n"),
         "atom number 0 is not allowed: atoms are numbered from 1"},
        {"bond atom not a number", mol_text("  2  1", kCarbon + kOxygen + "  x  2  1\n"),
         "invalid digit found in string"},
        {"bond beyond the atoms", mol_text("  2  1", kCarbon + kOxygen + "  1  3  1\n"),
         "Bond 1 joins atoms 1 and 3, but the structure has 2 atoms"},
        // The skipped second line shrinks the atom list, so line 3 names no atom any more.
        {"bond to a line after a skipped one", mol_text("  3  1", kCarbon + "\n" + kOxygen + "  1  3  1\n"),
         "Bond 1 joins atoms 1 and 3, but the structure has 2 atoms"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.what;
}

TEST(MolReader, ToleratedLines) {
    // Counts fields that do not parse count as 0.
    EXPECT_TRUE(io::parse_mol("t\n\n\n  a  b\n").atoms.empty());

    // A short atom line is skipped but keeps its place in the numbering of `id`.
    const std::string cl = "    0.0000    0.0000    0.0000 Cl  0  0\n";
    // The first 33 bytes hold the coordinates and "Cl" but not byte 33, the last of the element
    // field, so the line falls one byte short.
    const MoleculeTemplate m = io::parse_mol(mol_text("  3  0", cl.substr(0, 33) + "\n" + cl + kOxygen));
    ASSERT_EQ(m.atoms.size(), 2u);
    EXPECT_EQ(m.atoms[0].element, "Cl");
    // The id is the line's place in the atom block, here 1 for index 0. After a skipped line id
    // and index differ, and bonds are checked against the list size, not the ids.
    EXPECT_EQ(m.atoms[0].id, 1u);
    EXPECT_EQ(m.atoms[0].position, Eigen::Vector3d::Zero());
    EXPECT_EQ(m.atoms[1].id, 2u);

    struct Case {
        const char* line;
        double order;
    };
    // The type field is bytes 6 to 8. Missing or unreadable, it gives 1.0, and 4 gives 1.5. The
    // last line splits into " +1", " +2" and "1.5": plus signs are accepted, fields may touch, and
    // a fractional type is taken as the order.
    const Case bonds[] = {{"  1  2  2", 2.0}, {"  1  2", 1.0}, {"  1  2  x", 1.0}, {"  1  2  4  0", 1.5},
                          {" +1 +21.5", 1.5}};
    for (const Case& c : bonds) {
        const MoleculeTemplate t = io::parse_mol(mol_text("  2  1", kCarbon + kOxygen + c.line + "\n"));
        ASSERT_EQ(t.bonds.size(), 1u) << c.line;
        EXPECT_EQ(t.bonds[0].i, 0u);
        EXPECT_EQ(t.bonds[0].j, 1u);
        EXPECT_EQ(t.bonds[0].order, c.order) << c.line;
    }
    // A bond line under 6 bytes is skipped but uses up its count; "M  END" is never read.
    EXPECT_TRUE(io::parse_mol(mol_text("  2  1", kCarbon + kOxygen + "  1\nM  END\n")).bonds.empty());

    // "\r\n" line ends read like "\n".
    std::string crlf;
    for (char ch : data_file("furan.mol")) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    const MoleculeTemplate furan = io::parse_mol(crlf);
    EXPECT_EQ(furan.atoms.size(), 9u);
    // A carriage return left at the end of the title line would show up in this name.
    EXPECT_EQ(furan.atoms[0].res_name, "furan");
    EXPECT_EQ(furan.atoms[8].element, "H");
}

TEST(MolWriter, WritesTheConnectionTable) {
    MoleculeTemplate t;
    t.atoms.resize(3);
    t.atoms[0].element = "C";
    // Four decimals are written, so 0.123456 becomes 0.1235 and would not read back unchanged.
    t.atoms[0].position = {1.0, -2.5, 0.123456};
    t.atoms[1].element = "Cl";
    // Both numbers print as exactly ten characters and so touch in the output; the reader has to
    // part them by column, not by blanks.
    t.atoms[1].position = {-9999.9999, 99999.9999, 0.0};
    t.atoms[1].res_name = "ignored";
    t.atoms[2].element = "N";
    t.bonds = {{0, 1, 1.5}, {1, 2, 2.0}};
    const std::string expected =
        "mol\n"
        "  ZOLT-v0.9.1\n"
        "\n"
        "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
        "    1.0000   -2.5000    0.1235 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "-9999.999999999.9999    0.0000 Cl  0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    0.0000    0.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "  1  2  4  0  0  0  0\n"
        "  2  3  2  0  0  0  0\n"
        "M  END\n";
    const std::string text = io::write_mol(t, "mol");
    EXPECT_EQ(text, expected);

    // The aromatic bond, written as type 4, reads back as order 1.5.
    const MoleculeTemplate back = io::parse_mol(text);
    ASSERT_EQ(back.atoms.size(), 3u);
    EXPECT_EQ(back.atoms[1].position, Eigen::Vector3d(-9999.9999, 99999.9999, 0.0));
    EXPECT_EQ(back.atoms[1].res_name, "mol");
    EXPECT_EQ(back.bonds[0].order, 1.5);
    EXPECT_EQ(back.bonds[1].order, 2.0);
}

TEST(MolWriter, BondTypeNumbers) {
    struct Case {
        double order;
        const char* type;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Orders close to 1.5 become type 4: 1.45 and 1.59 do, while 1.6 rounds to 2. Other orders go
    // to the nearest whole number with halves going up, so 2.5 gives 3 and 0.5 gives 1, where
    // rounding halves to even would give 2 and 0. Negative orders and NaN give 0. Infinity
    // saturates at the largest 64-bit unsigned value, which is wider than the three columns.
    const Case cases[] = {{1.0, "  1"},  {1.45, "  4"}, {1.59, "  4"}, {1.6, "  2"}, {2.5, "  3"},
                          {0.4, "  0"},  {0.5, "  1"},  {-1.0, "  0"}, {nan, "  0"}, {3.0, "  3"},
                          {inf, "18446744073709551615"}};
    for (const Case& c : cases) {
        MoleculeTemplate t;
        t.atoms.resize(2);
        t.bonds = {{0, 1, c.order}};
        const std::string text = io::write_mol(t, "");
        // Lines: title, program, comment, counts, two atoms, then the bond.
        const auto bond_line = util::split_lines(text)[6];
        EXPECT_EQ(bond_line, std::string("  1  2") + c.type + "  0  0  0  0") << c.order;
    }
}

TEST(MolWriter, SampleWrittenAndReadBack) {
    // The expected text is the sample with the program line replaced and the three unused bond
    // fields appended to every bond line.
    const MoleculeTemplate mol = io::parse_mol(data_file("n_methylacetamide.mol"));
    const std::string text = io::write_mol(mol, "n_methylacetamide");
    EXPECT_EQ(text, data_file("n_methylacetamide_written.mol"));
    const MoleculeTemplate back = io::parse_mol(text);
    ASSERT_EQ(back.atoms.size(), mol.atoms.size());
    for (std::size_t k = 0; k < mol.atoms.size(); ++k) {
        EXPECT_EQ(back.atoms[k].element, mol.atoms[k].element);
        EXPECT_EQ(back.atoms[k].position, mol.atoms[k].position);
    }
    ASSERT_EQ(back.bonds.size(), mol.bonds.size());
    for (std::size_t k = 0; k < mol.bonds.size(); ++k) {
        EXPECT_EQ(back.bonds[k].i, mol.bonds[k].i);
        EXPECT_EQ(back.bonds[k].j, mol.bonds[k].j);
        EXPECT_EQ(back.bonds[k].order, mol.bonds[k].order);
    }
}

}  // namespace

namespace {

// The header is read by line position. A break kept in the title would push the empty comment line
// into fourth place, where the counts are expected, so the writer puts a blank in its stead.
TEST(MolWriter, NameWithLineBreaksStaysOneTitleLine) {
    zolt::MoleculeTemplate t;
    zolt::Atom a;
    a.element = "C";
    t.atoms = {a};
    const auto back = zolt::io::parse_mol(zolt::io::write_mol(t, "two\nlines"));
    ASSERT_EQ(back.atoms.size(), 1u);
    EXPECT_EQ(back.atoms[0].res_name, "two lines");
}

}  // namespace

namespace {

// The atom count has three columns, so 999 is the largest that fits and 1000 has to throw rather
// than spill into the bond count.
TEST(MolWriter, RefusesMoleculesTheCountsLineCannotHold) {
    zolt::MoleculeTemplate t;
    t.atoms.resize(1000);
    for (auto& a : t.atoms) a.element = "C";
    EXPECT_THROW(zolt::io::write_mol(t, "big"), zolt::Error);
    t.atoms.resize(999);
    EXPECT_EQ(zolt::io::parse_mol(zolt::io::write_mol(t, "ok")).atoms.size(), 999u);
}

}  // namespace
