// Angles against the natural angle of their centre's UFF type, on small hand-made geometries.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zolt/construct/angle_strain.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using namespace zolt::construct;

namespace {

Atom atom_at(const char* element, double x, double y, double z) {
    Atom a;
    a.element = element;
    a.position = Eigen::Vector3d(x, y, z);
    return a;
}

// Water with the H-O-H angle given in degrees, O-H 0.96 Å.
MoleculeTemplate water(double angle_degrees) {
    const double half = 0.5 * angle_degrees * std::numbers::pi / 180.0;
    return {{atom_at("O", 0, 0, 0), atom_at("H", 0.96 * std::sin(half), 0.96 * std::cos(half), 0),
             atom_at("H", -0.96 * std::sin(half), 0.96 * std::cos(half), 0)},
            {{0, 1, 1.0}, {0, 2, 1.0}}};
}

}  // namespace

TEST(AngleStrain, AnglesAgainstTheirCentresNaturalAngle) {
    struct Case {
        const char* what;
        MoleculeTemplate molecule;
        std::size_t strained;
        double worst;
    };
    const Case cases[] = {
        // O_3 has theta0 104.51 degrees.
        {"water at its natural angle", water(104.51), 0, 0.0},
        {"water opened to 129 degrees: 24.49 off", water(129.0), 0, 24.49},
        {"water opened to 150 degrees: 45.49 off", water(150.0), 1, 45.49},
        // A carbon with two bonds is typed C_1, whose natural angle is 180.
        {"straight three-carbon skeleton", {{atom_at("C", -1.5, 0, 0), atom_at("C", 0, 0, 0), atom_at("C", 1.5, 0, 0)},
                                             {{0, 1, 1.0}, {1, 2, 1.0}}}, 0, 0.0},
        // A CH2 centre (C_3, 109.47) with its carbons in a straight line: C-C-C 180 is 70.53 off,
        // the four H-C-C angles of 90 degrees are 19.47 off, H-C-H 180 is 70.53 off.
        {"straight CH2 centre",
         {{atom_at("C", -1.5, 0, 0), atom_at("C", 0, 0, 0), atom_at("C", 1.5, 0, 0), atom_at("H", 0, 1.1, 0),
           atom_at("H", 0, -1.1, 0)},
          {{0, 1, 1.0}, {1, 2, 1.0}, {1, 3, 1.0}, {1, 4, 1.0}}},
         2, 70.53},
        // Angles of 60 degrees inside a three-membered ring are not checked.
        {"three-membered ring",
         {{atom_at("C", 0, 0, 0), atom_at("C", 1.5, 0, 0), atom_at("C", 0.75, 1.299, 0)}, {{0, 1, 1.0}, {1, 2, 1.0}, {2, 0, 1.0}}},
         0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AngleStrain s = measure_angle_strain(c.molecule, 25.0);
        EXPECT_EQ(s.strained, c.strained);
        EXPECT_NEAR(s.worst, c.worst, 0.01);
    }
}

TEST(AngleStrain, OrderOfResults) {
    EXPECT_TRUE(less_strained({0, 40.0}, {1, 30.0}));
    EXPECT_TRUE(less_strained({1, 30.0}, {1, 40.0}));
    EXPECT_FALSE(less_strained({1, 30.0}, {1, 30.0}));
}

TEST(AngleStrain, BondBeyondTheAtomsIsAnError) {
    MoleculeTemplate m = water(104.51);
    m.bonds.push_back({0, 7, 1.0});
    EXPECT_THROW(measure_angle_strain(m, 25.0), Error);
}
