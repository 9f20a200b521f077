#include <gtest/gtest.h>

#include "zolt/engines/engine_model.hpp"

namespace zolt::engines {
namespace {

using Kind = forcefield::PairClasses::Kind;

// A carbon chain (n atoms in a row, or closed into a ring) starting just below the upper x face
// of a 12 Å cube, so that it crosses the face.
System carbon_chain(std::size_t n, bool ring) {
    System s = System::with_cell(Eigen::Matrix3d::Identity() * 12.0);
    for (std::size_t k = 0; k < n; ++k) {
        Atom a;
        a.element = "C";
        const double angle = 2.0 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(n);
        a.position = ring ? Eigen::Vector3d(11.5 + 1.3 * std::cos(angle), 6.0 + 1.3 * std::sin(angle), 6.0)
                          : Eigen::Vector3d(11.0 + 1.25 * static_cast<double>(k), 6.0 + 0.8 * static_cast<double>(k % 2), 6.0);
        // Wrapped into the cell, as a read file may hold it.
        if (a.position.x() >= 12.0) a.position.x() -= 12.0;
        s.atoms.push_back(a);
        if (k > 0) s.bonds.push_back({k - 1, k, 1.0});
    }
    if (ring) s.bonds.push_back({n - 1, 0, 1.0});
    return s;
}

TEST(EngineModel, SpecialPairsAreClassedByTheShortestPathAndMoleculesAreWhole) {
    struct Case {
        const char* name;
        System system;
        std::vector<SpecialPair> expected;
    };
    const Case cases[] = {
        {"butane backbone", carbon_chain(4, false),
         {{0, 1, Kind::Bonded}, {0, 2, Kind::OneThree}, {0, 3, Kind::OneFour}, {1, 2, Kind::Bonded},
          {1, 3, Kind::OneThree}, {2, 3, Kind::Bonded}}},
        // In a five-membered ring every pair is 1-2 or 1-3 (the 1-4 path the other way round is longer).
        {"five-membered ring", carbon_chain(5, true),
         {{0, 1, Kind::Bonded}, {0, 2, Kind::OneThree}, {0, 3, Kind::OneThree}, {0, 4, Kind::Bonded},
          {1, 2, Kind::Bonded}, {1, 3, Kind::OneThree}, {1, 4, Kind::OneThree}, {2, 3, Kind::Bonded},
          {2, 4, Kind::OneThree}, {3, 4, Kind::Bonded}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineModel m = engine_model(c.system);
        ASSERT_EQ(m.special_pairs.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(m.special_pairs[k].i, c.expected[k].i);
            EXPECT_EQ(m.special_pairs[k].j, c.expected[k].j);
            EXPECT_EQ(m.special_pairs[k].kind, c.expected[k].kind);
        }
        EXPECT_EQ(m.model.name, "UFF");
        EXPECT_EQ(m.model.atom_count(), c.system.atoms.size());
        // Every bond is short without a periodic image.
        for (const Bond& b : m.whole.bonds) {
            EXPECT_LT((m.whole.atoms[b.i].position - m.whole.atoms[b.j].position).norm(), 2.0);
        }
    }
}

}  // namespace
}  // namespace zolt::engines
