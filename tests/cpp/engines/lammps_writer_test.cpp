#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "zolt/engines/lammps_writer.hpp"
#include "zolt/util/error.hpp"

namespace zolt::engines {
namespace {

TEST(LammpsWriter, PathsOfADataPath) {
    struct Case {
        const char* given;
        LammpsPaths expected;
    };
    const Case cases[] = {
        {"cell.data", {"cell.data", "cell.in.init", "cell.in.settings", "cell.in.production", "cell.in"}},
        {"out/melt.DATA",
         {"out/melt.data", "out/melt.in.init", "out/melt.in.settings", "out/melt.in.production", "out/melt.in"}},
        {"cell", {"cell.data", "cell.in.init", "cell.in.settings", "cell.in.production", "cell.in"}},
        {"a.b", {"a.b.data", "a.b.in.init", "a.b.in.settings", "a.b.in.production", "a.b.in"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const LammpsPaths p = LammpsPaths::of(c.given);
        EXPECT_EQ(p.all(), c.expected.all());
    }
}

// Two methanes (one straddling the x face) and an uncharged argon atom in a sheared cell.
System sheared_methanes() {
    Eigen::Matrix3d h;
    h.col(0) = Eigen::Vector3d(14.0, 0.0, 0.0);
    h.col(1) = Eigen::Vector3d(3.0, 14.0, 0.0);
    h.col(2) = Eigen::Vector3d(0.0, 2.0, 14.0);
    System s = System::with_cell(h);
    const auto add = [&](const char* element, double charge, Eigen::Vector3d p) {
        Atom a;
        a.element = element;
        a.charge = charge;
        a.position = p;
        s.atoms.push_back(a);
    };
    for (const double x0 : {0.3, 7.0}) {
        const std::size_t c = s.atoms.size();
        add("C", -0.4, {x0, 5.0, 5.0});
        add("H", 0.1, {x0 + 0.63, 5.63, 5.63});
        add("H", 0.1, {x0 - 0.63, 4.37, 5.63});  // beyond the lower x face for the first methane
        add("H", 0.1, {x0 - 0.63, 5.63, 4.37});
        add("H", 0.1, {x0 + 0.63, 4.37, 4.37});
        for (std::size_t k = 1; k <= 4; ++k) s.bonds.push_back({c, c + k, 1.0});
    }
    add("Ar", 0.0, {20.0, 7.0, 7.0});  // beyond the upper x face
    return s;
}

TEST(LammpsWriter, DataFileHoldsTheTriclinicBoxMoleculesAndImages) {
    const LammpsTexts t = lammps_texts(sheared_methanes(), {}, LammpsPaths::of("m.data"));
    EXPECT_EQ(t.data.substr(t.data.find(' ') + 1, 32), "LAMMPS data file of a zolt cell:");
    EXPECT_NE(t.data.find("11 atoms\n8 bonds\n12 angles\n0 dihedrals\n0 impropers\n"), std::string::npos);
    EXPECT_NE(t.data.find("3 atom types\n1 bond types\n1 angle types\n0 dihedral types\n0 improper types\n"),
              std::string::npos);
    EXPECT_NE(t.data.find("0 14 xlo xhi\n0 14 ylo yhi\n0 14 zlo zhi\n3 0 2 xy xz yz\n"), std::string::npos);
    EXPECT_NE(t.data.find("\nMasses\n\n1 12.011 # C_3\n2 1.008 # H_\n3 39.948 # Ar_\n"), std::string::npos) << t.data;
    // Molecule ids are the bonded components (no residue numbers); the first methane's third
    // hydrogen lies one cell below in x (wrapped from -0.33 to 13.67), the argon one cell above
    // (from 20 to 6); charges follow the atoms.
    std::istringstream atoms(t.data.substr(t.data.find("Atoms # full\n\n") + 14));
    struct Row {
        int id, mol, type;
        double q, x, y, z;
        int ix, iy, iz;
    };
    std::vector<Row> rows(11);
    for (Row& r : rows) atoms >> r.id >> r.mol >> r.type >> r.q >> r.x >> r.y >> r.z >> r.ix >> r.iy >> r.iz;
    const Row expected[] = {{3, 1, 2, 0.1, 13.67, 4.37, 5.63, -1, 0, 0},
                            {6, 2, 1, -0.4, 7.0, 5.0, 5.0, 0, 0, 0},
                            {11, 3, 3, 0.0, 6.0, 7.0, 7.0, 1, 0, 0}};
    for (const Row& e : expected) {
        const Row& r = rows[e.id - 1];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(std::tie(r.mol, r.type, r.ix, r.iy, r.iz), std::tie(e.mol, e.type, e.ix, e.iy, e.iz));
        EXPECT_DOUBLE_EQ(r.q, e.q);
        EXPECT_NEAR(r.x, e.x, 1e-12);
        EXPECT_NEAR(r.y, e.y, 1e-12);
        EXPECT_NEAR(r.z, e.z, 1e-12);
    }
    EXPECT_NE(t.data.find("\nBonds\n\n1 1 1 2\n"), std::string::npos);
    EXPECT_EQ(t.init.find("dihedral_style none\nimproper_style none\n") != std::string::npos, true);
    EXPECT_NE(t.settings.find("pair_coeff 1 3 lj/mdf "), std::string::npos);
    const std::size_t init = t.input.find("include m.in.init\n"), read = t.input.find("read_data ${data}\n"),
                      settings = t.input.find("include m.in.settings\n"),
                      production = t.input.find("include m.in.production\n");
    EXPECT_NE(t.input.find("variable data index m.data\n"), std::string::npos);
    EXPECT_TRUE(init < read && read < settings && settings < production && production != std::string::npos);
    EXPECT_NE(t.input.find("variable minimize index 300\n"), std::string::npos);  // not relaxed by us
    EXPECT_NE(t.input.find("variable T index 300\n"), std::string::npos);
    EXPECT_NE(t.input.find("dump traj all custom 1000 m.dump id mol type x y z ix iy iz\n"), std::string::npos);
}

// The five files carry one set: the first word of the data file's title and a variable each
// force-field file sets, which cell.in compares after each include and before read_data. The
// set follows the content: the same cell gives the same one, a moved atom another.
TEST(LammpsWriter, EveryFileCarriesTheSetTheInputChecks) {
    const auto set_of = [](const System& s) {
        const LammpsTexts t = lammps_texts(s, {}, LammpsPaths::of("m.data"));
        const std::string set = t.data.substr(0, t.data.find(' '));
        EXPECT_TRUE(set.starts_with("zolt_set_") && set.size() == 25) << set;
        for (const std::string* text : {&t.init, &t.settings, &t.production}) {
            EXPECT_NE(text->find("\nvariable zolt_set string " + set + "  #"), std::string::npos) << *text;
        }
        for (const std::string& file : {"m.in.init", "m.in.settings", "m.in.production"}) {
            const std::string check = "include " + file + "\nif \"${zolt_set} != " + set + "\" then &\n   \"print 'ERROR: " +
                                      file + " carries ${zolt_set}, m.in " + set;
            EXPECT_NE(t.input.find(check), std::string::npos) << check << "\n" << t.input;
        }
        const std::string data_check = "if \"${zolt_data_set} != " + set + " && ${zolt_data_set} != LAMMPS\" then";
        EXPECT_LT(t.input.find(data_check), t.input.find("read_data ${data}")) << t.input;
        return set;
    };
    System moved = sheared_methanes();
    moved.atoms[10].position.x() += 0.5;
    EXPECT_EQ(set_of(sheared_methanes()), set_of(sheared_methanes()));
    EXPECT_NE(set_of(sheared_methanes()), set_of(moved));
}

}  // namespace
}  // namespace zolt::engines
