#include <gtest/gtest.h>

#include <random>

#include "zolt/forcefield/cell_list.hpp"
#include "zolt/forcefield/typed_system.hpp"

using namespace zolt::forcefield;
using Vec3 = Eigen::Vector3d;

namespace {

std::vector<Vec3> random_positions(std::size_t n, double lo, double hi, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<Vec3> p(n);
    for (auto& v : p) v = Vec3(u(rng), u(rng), u(rng));
    return p;
}

// Every atom closer than the cutoff (by the cell's minimum image) must be a candidate; candidates
// are sorted, distinct and include the atom itself.
void expect_candidates_cover_brute_force(const std::vector<Vec3>& positions, const UnitCell& cell, double cutoff) {
    const CellList list = CellList::build(positions, cell, cutoff);
    std::size_t close_pairs = 0;
    for (std::size_t m = 0; m < positions.size(); ++m) {
        const auto candidates = TypedSystem::get_cell_neighbors(list, positions[m]);
        ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        ASSERT_EQ(std::adjacent_find(candidates.begin(), candidates.end()), candidates.end());
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), m));
        for (std::size_t p = 0; p < positions.size(); ++p) {
            if (cell.distance_vector(positions[m], positions[p]).norm() < cutoff) {
                ++close_pairs;
                EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), p)) << m << " misses " << p;
            }
        }
    }
    EXPECT_GT(close_pairs, positions.size());  // the case has real pairs to find
}

}  // namespace

TEST(CellList, GridCountsFollowTheCutoff) {
    const auto positions = random_positions(200, 0, 20, 1);
    struct Case { double cutoff; std::size_t n; };
    for (const Case c : {Case{6.0, 3}, Case{12.0, 1}, Case{4.9, 4}}) {
        const CellList list = CellList::build(positions, UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 20), c.cutoff);
        EXPECT_EQ(list.nx(), c.n);
        EXPECT_EQ(list.ny(), c.n);
        EXPECT_EQ(list.nz(), c.n);
        EXPECT_EQ(list.grid().size(), positions.size());
    }
    // With a single cell every atom is a candidate of every other.
    const CellList one = CellList::build(positions, UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 20), 12.0);
    EXPECT_EQ(TypedSystem::get_cell_neighbors(one, positions[7]).size(), positions.size());
}

TEST(CellList, OpenSpaceUsesTheBoundingBox) {
    // A molecule 1.5 Å across: one grid cell, all atoms candidates.
    const std::vector<Vec3> small = {{0, 0, 0}, {1.5, 0, 0}, {0.7, 0.9, 0.2}};
    const CellList list = CellList::build(small, UnitCell::none(), 6.0);
    EXPECT_EQ(list.cell_count(), 1u);
    EXPECT_EQ(list.origin(), Vec3(0, 0, 0));
    EXPECT_EQ(TypedSystem::get_cell_neighbors(list, small[1]), (std::vector<std::size_t>{0, 1, 2}));

    // Extent 30 along x with cutoff 6: five cells; the atom on the upper bound goes in the last.
    const std::vector<Vec3> line = {{-10, 0, 0}, {20, 0, 0}, {5, 0, 0}};
    const CellList wide = CellList::build(line, UnitCell::none(), 6.0);
    EXPECT_EQ(wide.nx(), 5u);
    EXPECT_EQ(wide.origin().x(), -10.0);
    EXPECT_EQ(wide.atoms_in(4), std::vector<std::size_t>{1});
}

TEST(CellList, EmptyAndSparseInputs) {
    const CellList empty = CellList::build({}, UnitCell::none(), 6.0);
    EXPECT_TRUE(TypedSystem::get_cell_neighbors(empty, Vec3(1, 2, 3)).empty());
    const CellList empty_box = CellList::build({}, UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 30), 6.0);
    EXPECT_TRUE(TypedSystem::get_cell_neighbors(empty_box, Vec3(1, 2, 3)).empty());
    // Two atoms a kilometre apart, or a tiny cutoff: the grid stays small but no close pair is lost.
    const std::vector<Vec3> far = {{0, 0, 0}, {1e13, 1e13, 1e13}, {0.5, 0, 0}};
    const CellList sparse = CellList::build(far, UnitCell::none(), 6.0);
    EXPECT_LE(sparse.cell_count(), 4 * far.size() + 64);
    const auto near_origin = TypedSystem::get_cell_neighbors(sparse, far[0]);
    EXPECT_TRUE(std::binary_search(near_origin.begin(), near_origin.end(), std::size_t{2}));
    const CellList tiny = CellList::build(far, UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 20), 1e-9);
    EXPECT_LE(tiny.cell_count(), 4 * far.size() + 64);
}

TEST(CellList, CandidatesCoverEveryPairWithinTheCutoff) {
    expect_candidates_cover_brute_force(random_positions(400, -3, 23, 2), UnitCell::none(), 4.0);
    // Orthorhombic box, with positions spilling outside it (not wrapped by the caller).
    Eigen::Matrix3d box = Eigen::Vector3d(20, 23, 26).asDiagonal();
    expect_candidates_cover_brute_force(random_positions(400, -5, 30, 3), UnitCell::new_triclinic(box), 5.0);
    // A strongly sheared cell: images across the slanted faces are found too.
    Eigen::Matrix3d shear;
    shear.col(0) = Vec3(20, 0, 0);
    shear.col(1) = Vec3(12, 18, 0);
    shear.col(2) = Vec3(-7, 6, 17);
    expect_candidates_cover_brute_force(random_positions(400, -5, 30, 4), UnitCell::new_triclinic(shear), 4.5);
    // A cell narrower than two cutoffs on one axis.
    expect_candidates_cover_brute_force(random_positions(150, 0, 12, 5),
                                        UnitCell::new_triclinic(Eigen::Vector3d(12, 9, 14).asDiagonal()), 5.0);
}
