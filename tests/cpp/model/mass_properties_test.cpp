/*
 * Checks total mass, centre of mass, volume and density on small systems with known answers, and
 * the two mass sums once more on 10000 atoms. Element symbols supply the masses and the cell
 * matrix supplies the volume. The edge cases fix what comes back when there is no mass or almost
 * no volume: zeros, not NaN or infinity.
 */
#include <gtest/gtest.h>

#include "zolt/model/mass_properties.hpp"

using namespace zolt;

namespace {

System with_elements(const Eigen::Matrix3d& cell, const std::vector<std::pair<const char*, Eigen::Vector3d>>& atoms) {
    System s = System::with_cell(cell);
    for (const auto& [element, r] : atoms) {
        Atom a;
        a.element = element;
        a.position = r;
        s.atoms.push_back(a);
    }
    return s;
}

Eigen::Matrix3d cube(double edge) { return Eigen::Vector3d::Constant(edge).asDiagonal(); }

}  // namespace

TEST(MassProperties, TotalMassAndCentreOfMass) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Eigen::Vector3d>> atoms;
        double mass;
        Eigen::Vector3d centre;
    };
    // With zero total mass the centre is the origin, not 0 / 0. The "X" at (50, 50, 50) has no
    // mass and so must not pull the centre of the carbon monoxide. In the last case -30 and -20
    // are both images of 0, so wrapping the positions first would give 0 and not -25.
    const Case cases[] = {
        {"one carbon", {{"C", {1, 2, 3}}}, 12.011, {1, 2, 3}},
        {"lower-case symbol", {{"c", {1, 2, 3}}}, 12.011, {1, 2, 3}},
        {"unknown symbol weighs nothing", {{"Xx", {1, 2, 3}}}, 0.0, {0, 0, 0}},
        {"no atoms", {}, 0.0, {0, 0, 0}},
        // x = 3 * 15.999 / (12.011 + 15.999); positions are used as stored, even outside the cell.
        {"carbon monoxide", {{"C", {0, 0, 0}}, {"O", {3, 0, 0}}, {"X", {50, 50, 50}}}, 28.010,
         {3 * 15.999 / 28.010, 0, 0}},
        {"outside the cell", {{"H", {-30, 0, 0}}, {"H", {-20, 0, 0}}}, 2.016, {-25, 0, 0}},
    };
    for (const auto& c : cases) {
        const System s = with_elements(cube(10), c.atoms);
        EXPECT_NEAR(get_total_mass(s), c.mass, 1e-12) << c.name;
        EXPECT_TRUE((get_center_of_mass(s) - c.centre).norm() < 1e-12) << c.name << ": " << get_center_of_mass(s).transpose();
    }
}

TEST(MassProperties, LargeSystemSumsOverThePool) {
    // 5000 carbons on a line x = 0..4999 and 5000 hydrogens at x = -1: mass 5000 (12.011 + 1.008),
    // centre (12.011 * 4999 * 5000 / 2 - 1.008 * 5000) / mass.
    System s = System::with_cell(cube(10));
    for (int a = 0; a < 5000; ++a) {
        Atom c;
        c.element = "C";
        c.position = {static_cast<double>(a), 1, 0};
        s.atoms.push_back(c);
        Atom h;
        h.element = "H";
        h.position = {-1, 1, 0};
        s.atoms.push_back(h);
    }
    const double mass = 5000 * (12.011 + 1.008);
    // The sum is 65095, where neighbouring doubles lie about 7e-12 apart, and 10000 additions can
    // each round; hence a looser tolerance than in the small cases.
    EXPECT_NEAR(get_total_mass(s), mass, 1e-8);
    const Eigen::Vector3d centre = get_center_of_mass(s);
    EXPECT_NEAR(centre.x(), (12.011 * 4999.0 * 5000.0 / 2.0 - 1.008 * 5000) / mass, 1e-9);
    EXPECT_NEAR(centre.y(), 1.0, 1e-12);
    // Exact equality is intended: floating-point sums change in their last bits when the terms are
    // grouped differently.
    EXPECT_EQ(get_total_mass(s), get_total_mass(s));  // the same grouping every time
}

TEST(MassProperties, VolumeAndDensity) {
    Eigen::Matrix3d triclinic;  // a = (10,0,0), b = (2,8,0), c = (1,1,9): det = 10 * 8 * 9
    triclinic << 10, 2, 1, 0, 8, 1, 0, 0, 9;
    Eigen::Matrix3d left_handed = cube(10);
    // Turning c round makes the determinant -1000; the volume must still be positive.
    left_handed(2, 2) = -10;
    struct Case { const char* name; Eigen::Matrix3d cell; double volume; double density; };
    // The factor 0.602214076 turns g/mol per cubic Å into g/cm^3. The 1e-4 Å cube would have a
    // density near 2e13 by plain division, but is expected to report 0.
    const Case cases[] = {
        // 12.011 / (1000 * 0.602214076)
        {"cube", cube(10), 1000, 0.019944735},
        {"left-handed", left_handed, 1000, 0.019944735},
        {"triclinic", triclinic, 720, 12.011 / (720 * 0.602214076)},
        {"volume below 1e-9", cube(1e-4), 1e-12, 0.0},
        {"singular", Eigen::Matrix3d::Zero(), 0, 0.0},
    };
    for (const auto& c : cases) {
        const System s = with_elements(c.cell, {{"C", {1, 1, 1}}});
        // The tolerance scales with the volume, so the singular cell must give exactly 0.
        EXPECT_NEAR(get_volume(s), c.volume, 1e-9 * c.volume) << c.name;
        EXPECT_NEAR(get_density(s), c.density, 1e-9) << c.name;
    }
}
