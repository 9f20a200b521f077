/*
 * Checks the element lookups by symbol and the inverse that System::with_cell stores beside the
 * cell.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zolt/model/elements.hpp"
#include "zolt/model/system.hpp"

using namespace zolt;

TEST(Elements, LookupIgnoresCaseAndEndsAtLawrencium) {
    struct Case { const char* symbol; std::uint32_t z; double mass; };
    // An unknown symbol gives 0 for both number and mass instead of an error. The symbol is not
    // trimmed, so " C" is unknown.
    const Case cases[] = {
        {"H", 1, 1.008}, {"na", 11, 22.99}, {"Na", 11, 22.99}, {"NA", 11, 22.99}, {"Cl", 17, 35.45},
        {"lr", 103, 262.0}, {"Rf", 0, 0.0}, {"X", 0, 0.0}, {"", 0, 0.0}, {" C", 0, 0.0}, {"C1", 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atomic_number_of(c.symbol), c.z) << c.symbol;
        EXPECT_EQ(atomic_mass_of(c.symbol), c.mass) << c.symbol;
    }
    EXPECT_EQ(element_row(26).symbol, "FE");
}

TEST(SystemRecord, InverseOfTheCell) {
    const System cube = System::with_cell(Eigen::Matrix3d(Eigen::Vector3d::Constant(20.0).asDiagonal()));
    EXPECT_TRUE(cube.inv_cell.isApprox(Eigen::Matrix3d(Eigen::Vector3d::Constant(0.05).asDiagonal())));
    EXPECT_TRUE(cube.atoms.empty());
    Eigen::Matrix3d tri;
    tri.col(0) << 10, 0, 0;
    tri.col(1) << 2, 9, 0;
    tri.col(2) << -1, 3, 8;
    EXPECT_TRUE((System::with_cell(tri).inv_cell * tri).isApprox(Eigen::Matrix3d::Identity()));
    // A cell without volume is accepted here and leaves a non-finite inverse, while CellFrame::of
    // throws on the same matrix.
    const System singular = System::with_cell(Eigen::Matrix3d::Zero());
    EXPECT_FALSE(std::isfinite(singular.inv_cell(0, 0)));
}
