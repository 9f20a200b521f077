// The PDB and .gro writers: expected text of a small cell and reading the .gro back.
#include <gtest/gtest.h>

#include <memory>

#include <fmt/format.h>

#include "../util/captured_output.hpp"
#include "temp_file.hpp"
#include "zolt/io/gro_writer.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/pdb_writer.hpp"
#include "zolt/io/residue_names.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"

namespace zolt::io {
namespace {

// A water molecule and a chloride ion in a 10 x 11 x 12 Å box; the water straddles the x face.
System water_and_ion() {
    System s = System::with_cell(Eigen::Vector3d(10, 11, 12).asDiagonal());
    const auto add = [&](const char* element, const char* res, std::uint64_t res_id, Eigen::Vector3d p) {
        Atom a;
        a.element = element;
        a.res_name = res;
        a.res_id = res_id;
        a.position = p;
        s.atoms.push_back(a);
    };
    add("O", "WAT", 1, {0.2, 2.0, 3.0});
    add("H", "WAT", 1, {9.4, 2.5, 3.2});  // through the face: whole at x = -0.6
    add("H", "WAT", 1, {0.5, 1.1, 3.1});
    add("Cl", "CL", 2, {5.0, 6.0, 7.0});
    s.bonds = {{0, 1, 1.0}, {0, 2, 1.0}};
    return s;
}

TEST(PdbWriter, WritesCellAtomsAndConnections) {
    EXPECT_EQ(write_pdb(water_and_ion()),
              "CRYST1   10.000   11.000   12.000  90.00  90.00  90.00 P 1           1\n"
              "HETATM    1  O   WAT A   1       0.200   2.000   3.000  1.00  0.00           O\n"
              "HETATM    2  H   WAT A   1      -0.600   2.500   3.200  1.00  0.00           H\n"
              "HETATM    3  H   WAT A   1       0.500   1.100   3.100  1.00  0.00           H\n"
              "HETATM    4 CL    CL A   2       5.000   6.000   7.000  1.00  0.00          CL\n"
              "CONECT    1    2    3\n"
              "CONECT    2    1\n"
              "CONECT    3    1\n"
              "END\n");
}

TEST(PdbWriter, RefusesWhatTheFixedColumnsCannotHold) {
    System big = System::with_cell(Eigen::Vector3d(500, 500, 500).asDiagonal());
    big.atoms.resize(kMaxPdbAtoms + 1, Atom{.element = "C"});
    try {
        write_pdb(big);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "PDB holds at most 99,999 atoms and this cell has 100000; write .gro or .data instead");
    }
    big.atoms.resize(kMaxPdbAtoms);
    EXPECT_NO_THROW(write_pdb(big));

    System named = water_and_ion();
    named.atoms[3].res_name = "Cé";
    EXPECT_THROW(write_pdb(named), Error);
}

TEST(GroWriter, WritesAndReadsBack) {
    const std::string text = write_gro(water_and_ion());
    EXPECT_EQ(text,
              "Cell written by zolt\n"
              "    4\n"
              "    1WAT      O    1   0.020   0.200   0.300\n"
              "    1WAT      H    2  -0.060   0.250   0.320\n"
              "    1WAT      H    3   0.050   0.110   0.310\n"
              "    2CL      Cl    4   0.500   0.600   0.700\n"
              "   1.00000   1.10000   1.20000\n");
    test::TempFile file(text, ".gro");
    GromacsTrajectory trajectory = GromacsTrajectory::open(file.path());
    ASSERT_EQ(trajectory.atoms.size(), 4u);
    EXPECT_EQ(trajectory.atoms[0].res_name, "WAT");
    EXPECT_EQ(trajectory.atoms[3].element, "Cl");
    const auto frame = trajectory.next();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->positions[1][0], -0.6, 1e-12);
    EXPECT_NEAR(frame->positions[3][2], 7.0, 1e-12);
    EXPECT_NEAR(frame->cell(1, 1), 11.0, 1e-12);
}

TEST(GroWriter, TriclinicBoxLineHasNineComponents) {
    System s = water_and_ion();
    s.cell.col(1) = Eigen::Vector3d(2.0, 11.0, 0.0);
    s.inv_cell = invert_cell(s.cell);
    const std::string text = write_gro(s);
    const std::string box = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(box, "   1.00000   1.10000   1.20000   0.00000   0.00000   0.20000   0.00000   0.00000   0.00000\n");
}

// A tilted cell written as .gro reads back tilted: the minimum-image distance of two atoms that
// are neighbours only through the tilted face stays what it was.
TEST(GroWriter, TriclinicCellReadsBackWithItsDistances) {
    // a = (10, 0, 0), b = (6, 10, 0), c = (0, 0, 10); atoms at (1, 1, 5) and (5, 9, 5): d = (4, 8, 0)
    // less b gives (-2, -2, 0), 2.828 Å, where the rectangular box would give |(4, -2, 0)| = 4.472 Å.
    System s = System::with_cell((Eigen::Matrix3d() << 10, 6, 0, 0, 10, 0, 0, 0, 10).finished());
    s.atoms = {Atom{.element = "C", .position = {1, 1, 5}}, Atom{.element = "C", .position = {5, 9, 5}}};
    test::TempFile file(write_gro(s), ".gro");
    const Trajectory t = read_gro_trajectory(file.path());
    const UnitCell cell = UnitCell::new_triclinic(t.cell(0));
    const double* p = t.frame_positions(0);
    const double d = cell.distance_vector({p[0], p[1], p[2]}, {p[3], p[4], p[5]}).norm();
    EXPECT_NEAR(d, std::sqrt(8.0), 2e-2);  // three decimals of nm
    EXPECT_NEAR(t.cell(0)(0, 1), 6.0, 1e-9);
}

// One carbon atom per residue name, in order.
System residues(const std::vector<std::string>& names) {
    System s = System::with_cell(Eigen::Vector3d(20, 20, 20).asDiagonal());
    for (std::size_t k = 0; k < names.size(); ++k) {
        s.atoms.push_back(Atom{.res_name = names[k], .element = "C", .res_id = k + 1,
                               .position = {1.0 + static_cast<double>(k), 5.0, 5.0}});
    }
    return s;
}

// Names cut to a format's columns stay distinct: names that fit keep theirs, the others keep
// their cut form unless it is taken, else end in the smallest free number; one warning says how.
TEST(ResidueNameColumn, CutNamesStayDistinct) {
    struct Case {
        std::vector<std::string> names;
        std::size_t width;
        bool upper;
        std::vector<std::string> written;
        std::string warning;  // after "...would coincide; they are written as "
    };
    const Case cases[] = {
        {{"STYRENE", "STYRENX"}, 5, false, {"STYRE", "STYR2"}, "STYRENE -> STYRE, STYRENX -> STYR2"},
        {{"STYRENE", "STYRENX"}, 3, true, {"STY", "ST2"}, "STYRENE -> STY, STYRENX -> ST2"},
        {{"STYRENE", "STYRE"}, 5, false, {"STYR2", "STYRE"}, "STYRENE -> STYR2, STYRE -> STYRE"},
        {{"sty", "STY", "Sty"}, 3, true, {"STY", "ST2", "ST3"}, "sty -> STY, STY -> ST2, Sty -> ST3"},
        // A number that makes one name distinct may be another's cut form: that one moves on.
        {{"ABCDEFG", "ABCDEFH", "ABCD2XYZ"}, 5, false, {"ABCDE", "ABCD2", "ABCD3"},
         "ABCDEFG -> ABCDE, ABCDEFH -> ABCD2, ABCD2XYZ -> ABCD3"},
        // Distinct cuts, names that fit, and the empty name written as RES: nothing to say.
        {{"POLYA", "POLYB", "", "RES", "wat"}, 5, false, {"POLYA", "POLYB", "RES", "RES", "wat"}, ""},
        {{"ETHANOL", "WATER"}, 3, true, {"ETH", "WAT"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        const System s = residues(c.names);
        auto captured = std::make_shared<test::CapturedOutput>();
        util::ScopedOutputSink sink(captured);
        const ResidueNameColumn column(s, c.width, c.upper, "F");
        std::vector<std::string> written;
        for (const Atom& a : s.atoms) written.push_back(column.of(a));
        EXPECT_EQ(written, c.written);
        const std::string warning = c.warning.empty() ? "" : fmt::format("Warning: residue names cut to the {} columns "
                                                                         "of F would coincide; they are written as {}\n",
                                                                         c.width, c.warning);
        EXPECT_EQ(captured->both, warning);
    }
    // Once every number is taken there is nothing left to write: 1 + 8 + 90 + 900 names fit 3 columns.
    std::vector<std::string> many;
    for (int k = 0; k < 1000; ++k) many.push_back(fmt::format("AAA{}", k));
    const System crowded = residues(many);
    try {
        ResidueNameColumn(crowded, 3, true, "PDB");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Residue names of this cell cannot all be told apart in the 3 columns of PDB (residue "
                               "'AAA999'); give the residues shorter distinct names");
    }
    many.pop_back();
    EXPECT_NO_THROW(ResidueNameColumn(residues(many), 3, true, "PDB"));
}

// Copolymer residues STYRENE and STYRENX stay two residues in .gro and PDB files, read back.
TEST(ResidueNameColumn, WritersKeepResiduesApart) {
    const System s = residues({"STYRENE", "STYRENX", "STYRENE"});
    auto captured = std::make_shared<test::CapturedOutput>();
    util::ScopedOutputSink sink(captured);
    test::TempFile gro(write_gro(s), ".gro");
    GromacsTrajectory trajectory = GromacsTrajectory::open(gro.path());
    ASSERT_EQ(trajectory.atoms.size(), 3u);
    EXPECT_EQ(trajectory.atoms[0].res_name, "STYRE");
    EXPECT_EQ(trajectory.atoms[1].res_name, "STYR2");
    EXPECT_EQ(trajectory.atoms[2].res_name, "STYRE");
    const std::string pdb = write_pdb(s);
    EXPECT_NE(pdb.find("HETATM    1  C   STY A   1"), std::string::npos) << pdb;
    EXPECT_NE(pdb.find("HETATM    2  C   ST2 A   2"), std::string::npos) << pdb;
    EXPECT_NE(pdb.find("HETATM    3  C   STY A   3"), std::string::npos) << pdb;
    EXPECT_NE(captured->both.find("columns of .gro would coincide; they are written as STYRENE -> STYRE, "
                                  "STYRENX -> STYR2\n"),
              std::string::npos);
    EXPECT_NE(captured->both.find("columns of PDB would coincide; they are written as STYRENE -> STY, STYRENX -> ST2\n"),
              std::string::npos);
}

}  // namespace
}  // namespace zolt::io
