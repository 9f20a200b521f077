/*
 * Checks how a topology path expands into the four GROMACS file names, and that a cell with no
 * force field but UFF is refused with an exception instead of yielding texts. Both tests are pure
 * string and exception checks, so no file is created.
 */
#include <gtest/gtest.h>

#include "zolt/engines/gromacs_writer.hpp"

namespace zolt::engines {
namespace {

TEST(GromacsWriter, PathsOfATopologyPath) {
    struct Case {
        const char* given;
        GromacsPaths expected;
    };
    // Only a .top ending is stripped, in either case, and it comes back in lower case; a bare
    // "top" is a stem, giving top.top.
    const Case cases[] = {
        {"cell.top", {"cell.top", "cell.gro", "cell.nvt.mdp", "cell.npt.mdp"}},
        {"out/melt.TOP", {"out/melt.top", "out/melt.gro", "out/melt.nvt.mdp", "out/melt.npt.mdp"}},
        {"cell", {"cell.top", "cell.gro", "cell.nvt.mdp", "cell.npt.mdp"}},
        {"top", {"top.top", "top.gro", "top.nvt.mdp", "top.npt.mdp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(GromacsPaths::of(c.given).all(), c.expected.all());
    }
}

TEST(GromacsWriter, UffCellIsRefusedBeforeAnythingIsWritten) {
    System s = System::with_cell(Eigen::Matrix3d::Identity() * 12.0);
    for (const char* element : {"C", "H", "H", "H", "H"}) {
        Atom a;
        a.element = element;
        // The size is read before the push, so x runs 5.0, 5.6 up to 7.4.
        a.position = Eigen::Vector3d(5.0 + 0.6 * s.atoms.size(), 5.0, 5.0);
        s.atoms.push_back(a);
    }
    for (std::uint64_t h = 1; h <= 4; ++h) s.bonds.push_back({0, h, 1.0});
    try {
        gromacs_texts(s, 300.0, GromacsPaths::of("m.top"));
        FAIL() << "a UFF cell was written";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), gromacs_refusal("UFF").what());
        EXPECT_TRUE(std::string(e.what()).starts_with("UFF cannot be written exactly in GROMACS"));
    }
}

}  // namespace
}  // namespace zolt::engines
