#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ff_test_support.hpp"
#include "zolt/forcefield/pair_list.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

constexpr double kCutoff = 6.0;

// Every non-bonded pair within the cutoff (all pairs, minimum image) is listed once, with its
// class and the same separation.
void expect_every_close_pair_listed(const PairList& list, const Positions& positions, const UnitCell& cell,
                                    const PairClasses& classes) {
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> listed;  // (low, high) -> offset
    for (std::size_t row = 0; row < list.row_count(); ++row) {
        const std::size_t m = list.row_atom(row);
        for (std::size_t k = list.row_begin(row); k < list.row_end(row); ++k) {
            const std::size_t p = list.partner(k);
            const bool fresh = listed.emplace(std::minmax(m, p), k).second;
            ASSERT_TRUE(fresh) << "pair " << m << "-" << p << " listed twice";
        }
    }
    std::vector<std::uint8_t> kind(positions.size(), 0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (const auto& q : classes.partners(i)) kind[q.atom] = q.kind;
        for (std::size_t j = i + 1; j < positions.size(); ++j) {
            const Vec3 d = cell.distance_vector(positions[i], positions[j]);
            if (d.norm() >= kCutoff || kind[j] == PairClasses::Bonded) continue;
            const auto it = listed.find({i, j});
            ASSERT_NE(it, listed.end()) << "pair " << i << "-" << j << " at " << d.norm() << " A is missing";
            const std::size_t k = it->second;
            const std::size_t m = list.partner(k) == j ? i : j;
            const Vec3 got = list.separation(m, k, positions) * (m == i ? 1.0 : -1.0);
            EXPECT_LT((got - d).norm(), 1e-9) << i << "-" << j;
            EXPECT_EQ(list.code(k) >> PairList::kKindShift, kind[j]) << i << "-" << j;
        }
        for (const auto& q : classes.partners(i)) kind[q.atom] = 0;
    }
}

}  // namespace

TEST(PairList, HoldsEveryPairWithinTheCutoffWhileAtomsDrift) {
    // A cell wide enough for shifted images, one narrower than 2 (cutoff + skin), open space.
    struct Case { UnitCell cell; Eigen::Matrix3d placement; std::size_t copies; PairList::Images images; };
    const Case cases[] = {
        {UnitCell::new_triclinic(sheared_cell(2.0)), sheared_cell(2.0) * 1.3, 60, PairList::Images::Shifted},
        {UnitCell::new_triclinic(sheared_cell(0.8)), sheared_cell(0.8) * 1.3, 5, PairList::Images::Rounded},
        {UnitCell::none(), Eigen::Matrix3d::Identity() * 24.0, 50, PairList::Images::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.images));
        const TestMolecule mol = ethanol_copies(c.copies, c.cell, c.placement, 5);
        const PairClasses classes{Adjacency(mol.bonds, mol.positions.size())};
        Positions positions = mol.positions;  // not wrapped: the list copes with any image
        PairList list;
        ASSERT_TRUE(list.update(positions, c.cell, kCutoff, classes, 1, 2));
        EXPECT_EQ(list.images(), c.images);
        expect_every_close_pair_listed(list, positions, c.cell, classes);

        // Many small moves, wrapped into the cell the way the minimiser does: the list is kept
        // until the drift passes half the skin, and then rebuilt.
        std::size_t rebuilds = 0, kept = 0;
        for (unsigned step = 0; step < 30; ++step) {
            jitter(positions, 0.06, 100 + step);
            for (auto& p : positions) p = c.cell.wrap_vector(p);
            (list.update(positions, c.cell, kCutoff, classes, 1, 1 + step % 3) ? rebuilds : kept) += 1;
            expect_every_close_pair_listed(list, positions, c.cell, classes);
        }
        if (c.images == PairList::Images::Rounded) {
            EXPECT_EQ(kept, 0u);  // a narrow cell is listed afresh every time
        } else {
            EXPECT_GT(kept, 0u);
            EXPECT_GT(rebuilds, 0u);
        }

        // One atom jumps further than the skin; a changed topology stamp or cutoff also rebuilds.
        positions[0] += Vec3(PairList::kSkin * 1.5, 0.0, 0.0);
        EXPECT_TRUE(list.update(positions, c.cell, kCutoff, classes, 1, 2));
        expect_every_close_pair_listed(list, positions, c.cell, classes);
        EXPECT_TRUE(list.update(positions, c.cell, kCutoff, classes, 2, 2));
        EXPECT_TRUE(list.update(positions, c.cell, kCutoff + 0.5, classes, 2, 2));
        positions[1] = Vec3::Constant(std::numeric_limits<double>::quiet_NaN());
        EXPECT_TRUE(list.update(positions, c.cell, kCutoff + 0.5, classes, 2, 2));
    }
}

TEST(PairList, KeptListGivesTheForcesOfAFreshEvaluation) {
    const UnitCell cell = UnitCell::new_triclinic(sheared_cell(2.0));
    TypedSystem kept = make_system(ethanol_copies(60, cell, sheared_cell(2.0), 9), cell);
    for (unsigned step = 0; step < 12; ++step) {
        Positions positions;
        for (const auto& a : kept.atoms) positions.push_back(a.position);
        // Small moves, and every fourth step one atom moved further than the skin.
        jitter(positions, 0.08, 300 + step);
        if (step % 4 == 3) positions[step] += Vec3(0.0, 2.0 * PairList::kSkin, 0.0);
        for (std::size_t a = 0; a < positions.size(); ++a) kept.atoms[a].position = cell.wrap_vector(positions[a]);
        TypedSystem fresh(kept.atoms, kept.bonds, kept.cell);
        const EnergyTerms got = step % 2 ? kept.compute_forces_parallel(kCutoff) : kept.compute_forces_serial(kCutoff);
        const EnergyTerms want = fresh.compute_forces_serial(kCutoff);
        const double scale = std::abs(want.total) + 1.0;
        EXPECT_NEAR(got.vdw, want.vdw, 1e-10 * scale);
        EXPECT_NEAR(got.coulomb, want.coulomb, 1e-10 * scale);
        EXPECT_NEAR(got.total, want.total, 1e-10 * scale);
        for (std::size_t a = 0; a < kept.atoms.size(); ++a) {
            EXPECT_LT((kept.atoms[a].force - fresh.atoms[a].force).norm(), 1e-9 * (1.0 + fresh.atoms[a].force.norm()))
                << "step " << step << " atom " << a;
        }
    }
}

TEST(PairList, DisplacementCheckOverTasksDecidesAsTheSerialOne) {
    // 9,000 atoms: the check of a threaded update is split into blocks of atoms.
    const UnitCell cell = UnitCell::new_triclinic(sheared_cell(3.2));
    const TestMolecule mol = ethanol_copies(1000, cell, sheared_cell(3.2), 17);
    const PairClasses classes{Adjacency(mol.bonds, mol.positions.size())};
    Positions positions = mol.positions;
    PairList serial, threaded;
    ASSERT_TRUE(serial.update(positions, cell, kCutoff, classes, 1, 1));
    ASSERT_TRUE(threaded.update(positions, cell, kCutoff, classes, 1, 2));
    for (unsigned step = 0; step < 4; ++step) {
        jitter(positions, 0.05, 700 + step);
        for (auto& p : positions) p = cell.wrap_vector(p);
        const bool rebuilt = serial.update(positions, cell, kCutoff, classes, 1, 1);
        ASSERT_EQ(threaded.update(positions, cell, kCutoff, classes, 1, 2), rebuilt) << step;
        // Same build, same continuous positions: every separation agrees to the bit.
        for (std::size_t row = 0; row < serial.row_count(); ++row) {
            for (std::size_t k = serial.row_begin(row); k < serial.row_end(row); ++k) {
                ASSERT_EQ(serial.separation(serial.row_atom(row), k, positions),
                          threaded.separation(threaded.row_atom(row), k, positions));
            }
        }
    }
    // The last atom (in the last block) jumps further than half the skin: both rebuild.
    positions.back() += Vec3(0.0, 0.0, 0.6 * PairList::kSkin);
    EXPECT_TRUE(serial.update(positions, cell, kCutoff, classes, 1, 1));
    EXPECT_TRUE(threaded.update(positions, cell, kCutoff, classes, 1, 2));
    expect_every_close_pair_listed(threaded, positions, cell, classes);
}
