#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ff_test_support.hpp"
#include "zolt/forcefield/interactions.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

const UffParams* P(const char* label) { return get_uff_params(label); }

// Evaluates one term at `x`: its energy and the forces on the atoms of `x` in order.
struct TermValue {
    double energy;
    Positions forces;
};
using Term = std::function<std::optional<TermValue>(const Positions&)>;

// Forces must be minus the finite-difference gradient of the energy.
void expect_forces_match_gradient(const Term& term, const Positions& x, double tol = 1e-5) {
    const auto value = term(x);
    ASSERT_TRUE(value.has_value());
    const Positions grad = numeric_gradient([&](const Positions& y) { return term(y)->energy; }, x);
    for (std::size_t a = 0; a < x.size(); ++a) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(value->forces[a][c], -grad[a][c], tol * std::max(1.0, std::abs(grad[a][c])))
                << "atom " << a << " axis " << c;
        }
    }
}

Term bond_term(const char* a, const char* b, float order) {
    return [=](const Positions& x) -> std::optional<TermValue> {
        const auto t = calculate_bond(P(a), P(b), order, x[0] - x[1]);
        if (!t) return std::nullopt;
        return TermValue{t->energy, {t->force_i, -t->force_i}};
    };
}

Term angle_term(const char* a, const char* b, const char* c) {
    return [=](const Positions& x) -> std::optional<TermValue> {
        const auto t = calculate_angle(P(a), P(b), P(c), x[0] - x[1], x[2] - x[1]);
        if (!t) return std::nullopt;
        return TermValue{t->energy, {t->force_i, t->force_j, t->force_k}};
    };
}

Term torsion_term(const char* j, const char* k, float order) {
    return [=](const Positions& x) -> std::optional<TermValue> {
        const auto t = calculate_torsion(x[1] - x[0], x[2] - x[1], x[3] - x[2], P(j), P(k), order);
        if (!t) return std::nullopt;
        return TermValue{t->energy, {t->force_i, t->force_j, t->force_k, t->force_l}};
    };
}

Term lj_term(const char* a, const char* b, double cutoff, double scale) {
    return [=](const Positions& x) -> std::optional<TermValue> {
        const auto t = calculate_lj(x[0] - x[1], P(a), P(b), cutoff * cutoff, scale);
        if (!t) return std::nullopt;
        return TermValue{t->energy, {t->force_i, -t->force_i}};
    };
}

// Four atoms with the dihedral i-j-k-l equal to `degrees` (bond j-k along x).
Positions dihedral_geometry(double degrees) {
    const double phi = degrees * std::numbers::pi / 180.0;
    return {{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {1.5, std::cos(phi), std::sin(phi)}};
}

}  // namespace

TEST(TypedBond, HandDerivedValues) {
    // C_3-C_3: r0 = 2 * 0.757 = 1.514; k = 664.12 * 1.912^2 / 1.514^3 = 699.5918;
    // at d = 1.614: E = k/2 * 0.1^2 = 3.497959, |f| = k * 0.1 = 69.95918, pulling i towards j.
    const auto cc = calculate_bond(P("C_3"), P("C_3"), 1.0f, {1.614, 0, 0});
    ASSERT_TRUE(cc);
    EXPECT_NEAR(cc->energy, 3.497958993563395, 1e-9);
    EXPECT_NEAR(cc->force_i.x(), -69.95917987126789, 1e-9);
    // C_3-O_3: r_EN = 0.757 * 0.658 * (sqrt 5.343 - sqrt 8.741)^2 / (5.343 * 0.757 + 8.741 * 0.658) = 0.0211552,
    // r0 = 1.415 - 0.0211552 = 1.3938448, k = 664.12 * 1.912 * 2.3 / r0^3 = 1078.4971, E(1.5) = 6.0767471.
    EXPECT_NEAR(calculate_bond(P("C_3"), P("O_3"), 1.0f, {0, 1.5, 0})->energy, 6.076747110081019, 1e-9);

    struct Case { const char* a; const char* b; float order; double r0; };
    const Case lengths[] = {
        {"C_3", "C_3", 1.0f, 1.514},
        {"C_R", "C_R", 1.5f, 1.379256405400789},  // 1.458 - 0.1332 * 1.458 * ln 1.5
        {"C_3", "C_3", 0.5f, 1.514},               // orders at or below 1: no correction
        {"C_3", "C_3", 0.0f, 1.514},
        {"C_3", "C_3", -1.0f, 1.514},
    };
    for (const auto& c : lengths) {
        EXPECT_NEAR(natural_bond_length(*P(c.a), *P(c.b), c.order), c.r0, 1e-12) << c.a << c.order;
        const auto at_rest = calculate_bond(P(c.a), P(c.b), c.order, {0, 0, c.r0});
        ASSERT_TRUE(at_rest);
        EXPECT_NEAR(at_rest->energy, 0.0, 1e-20);
        EXPECT_NEAR(at_rest->force_i.norm(), 0.0, 1e-9);
    }
}

TEST(TypedBond, ForcesAreMinusTheGradientAndClampAt1000) {
    expect_forces_match_gradient(bond_term("C_3", "O_3", 1.0f), {{0.1, 0.2, -0.1}, {1.3, 0.5, 0.4}});
    expect_forces_match_gradient(bond_term("C_R", "N_R", 1.5f), {{0.0, 0.0, 0.0}, {-0.9, 1.1, 0.3}});

    // Stretched by 2 Å: k * 2 = 1399 > 1000, so the force is exactly 1000; the energy stays quadratic.
    const auto far = calculate_bond(P("C_3"), P("C_3"), 1.0f, {0, 3.514, 0});
    ASSERT_TRUE(far);
    EXPECT_DOUBLE_EQ(far->force_i.y(), -1000.0);
    EXPECT_NEAR(far->energy, 0.5 * 699.591798712679 * 4.0, 1e-9);

    EXPECT_FALSE(calculate_bond(P("C_3"), P("C_3"), 1.0f, {1e-7, 0, 0}));
    EXPECT_FALSE(calculate_bond(P("C_3"), nullptr, 1.0f, {1.5, 0, 0}));
    TypedAtom unknown(0, Vec3::Zero());  // label "Unknown" selects no row
    TypedAtom carbon(6, Vec3::Zero());
    carbon.uff_type = "C_3";
    EXPECT_FALSE(calculate_bond(carbon, unknown, 1.0f, {1.5, 0, 0}));
    EXPECT_TRUE(calculate_bond(carbon, carbon, 1.0f, {1.5, 0, 0}));
}

TEST(Angle, HandDerivedValues) {
    // C_3-C_3-C_3 at 90°: r_IJ = r_JK = 1.514, r_IK^2 = 2 * 1.514^2 (1 - cos 109.47°),
    // K = 664.12 * 1.912^2 / r_IK^5 * (3 r_IJ r_JK sin^2 θ0 - r_IK^2 cos θ0) = 214.21182;
    // E = K (C0 - C2) = 13.386424; dE/dcos = K * C1 = 80.323382, so the force on i is
    // -80.323382 * d2 / (|d1| |d2|) = -53.548922 along y (opening the angle).
    const auto right = calculate_angle(P("C_3"), P("C_3"), P("C_3"), {1.5, 0, 0}, {0, 1.5, 0});
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->energy, 13.38642371482827, 1e-9);
    EXPECT_NEAR(right->force_i.y(), -53.54892157249267, 1e-9);
    EXPECT_NEAR(right->force_i.x(), 0.0, 1e-12);

    // Natural angles give zero energy and force: a C_3 centre at 109.47°, a C_1 centre at 180°.
    const double t0 = 109.47 * std::numbers::pi / 180.0;
    const auto natural =
        calculate_angle(P("H_"), P("C_3"), P("O_3"), {1.1, 0, 0}, {1.4 * std::cos(t0), 1.4 * std::sin(t0), 0});
    ASSERT_TRUE(natural);
    EXPECT_NEAR(natural->energy, 0.0, 1e-9);
    EXPECT_NEAR(natural->force_i.norm() + natural->force_k.norm(), 0.0, 1e-7);
    const auto linear = calculate_angle(P("N_1"), P("C_1"), P("C_3"), {1.2, 0, 0}, {-1.5, 0, 0});
    ASSERT_TRUE(linear);
    EXPECT_NEAR(linear->energy, 0.0, 1e-12);
}

TEST(Angle, ForcesAreMinusTheGradientAndClampPerComponent) {
    expect_forces_match_gradient(angle_term("H_", "C_3", "O_3"), {{1.0, 0.3, 0.1}, {0, 0, 0}, {-0.4, 1.3, -0.2}});
    expect_forces_match_gradient(angle_term("C_R", "N_R", "C_R"), {{1.2, 0.5, 0.2}, {0, 0.1, 0}, {-0.7, 1.2, 0.3}});
    // The linear branch E = K (1 + cos θ).
    expect_forces_match_gradient(angle_term("N_1", "C_1", "C_3"), {{1.1, 0.2, 0.0}, {0, 0, 0}, {-1.4, 0.3, 0.1}});

    // A 0.001 Å arm makes the gradient ~1e5: each component is cut to 2000, and j balances i and k.
    const auto tight = calculate_angle(P("C_3"), P("C_3"), P("C_3"), {0.001, 0, 0}, {0.2, 1.5, 0});
    ASSERT_TRUE(tight);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(std::abs(tight->force_i[c]), 2000.0);
        EXPECT_LE(std::abs(tight->force_k[c]), 2000.0);
    }
    EXPECT_DOUBLE_EQ(std::abs(tight->force_i.y()), 2000.0);
    EXPECT_NEAR((tight->force_i + tight->force_j + tight->force_k).norm(), 0.0, 1e-9);

    EXPECT_FALSE(calculate_angle(P("C_3"), P("C_3"), P("C_3"), {1e-7, 0, 0}, {0, 1.5, 0}));
    EXPECT_FALSE(calculate_angle(P("C_3"), nullptr, P("C_3"), {1.5, 0, 0}, {0, 1.5, 0}));
}

TEST(Torsion, EnergyFollowsPeriodicityAndBarrier) {
    // C_3-C_3: V = 5 sqrt(2.119 * 2.119) = 10.595. Order 1: n = 3, E = V/2 (1 + cos 3φ).
    // Order 1.5: n = 2, V * (1 + 4.18 * 0.5) = 32.73855, E = V/2 (1 - cos 2φ). Order 2: V * 5.18.
    struct Case { float order; double degrees; double energy; };
    const Case cases[] = {
        {1.0f, 0.0, 10.595}, {1.0f, 60.0, 0.0}, {1.0f, 180.0, 0.0}, {1.0f, -60.0, 0.0},
        {1.2f, 0.0, 10.595},  // 1.2 is not above 1.2
        {1.5f, 90.0, 32.73855}, {1.5f, 0.0, 0.0}, {2.0f, 90.0, 10.595 * 5.18},
    };
    for (const auto& c : cases) {
        const Positions x = dihedral_geometry(c.degrees);
        const auto t = calculate_torsion(x[1] - x[0], x[2] - x[1], x[3] - x[2], P("C_3"), P("C_3"), c.order);
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->energy, c.energy, 1e-9) << c.order << " " << c.degrees;
    }
}

TEST(Torsion, ForcesAreMinusTheGradientAndDegenerateCasesSkip) {
    Positions x = dihedral_geometry(37.0);
    jitter(x, 0.15, 7);
    expect_forces_match_gradient(torsion_term("C_3", "C_3", 1.0f), x);
    expect_forces_match_gradient(torsion_term("C_3", "N_3", 1.5f), dihedral_geometry(-112.0));

    // i, j, k collinear; then missing parameters on a central atom.
    const Positions line = {{-1.5, 0, 0}, {0, 0, 0}, {1.5, 0, 0}, {1.5, 1.0, 0}};
    EXPECT_FALSE(calculate_torsion(line[1] - line[0], line[2] - line[1], line[3] - line[2], P("C_3"), P("C_3"), 1.0f));
    EXPECT_FALSE(calculate_torsion(x[1] - x[0], x[2] - x[1], x[3] - x[2], nullptr, P("C_3"), 1.0f));
}

TEST(VanDerWaals, HandDerivedValuesSwitchAndSkips) {
    // C_3 pair: x = 3.851, D = 0.105. At r = x: E = -D, F = 0.
    const auto at_min = calculate_lj({3.851, 0, 0}, P("C_3"), P("C_3"), 36.0, 1.0);
    ASSERT_TRUE(at_min);
    EXPECT_NEAR(at_min->energy, -0.105, 1e-12);
    EXPECT_NEAR(at_min->force_i.norm(), 0.0, 1e-12);
    // Half-way through the switch (r_on = 5.4, rc = 6, r = 5.7: v = 0.5, S = 0.5):
    // E = 0.5 * 0.105 * ((3.851/5.7)^12 - 2 (3.851/5.7)^6) = -0.0095109279.
    EXPECT_NEAR(calculate_lj({0, 5.7, 0}, P("C_3"), P("C_3"), 36.0, 1.0)->energy, -0.009510927929098618, 1e-12);
    EXPECT_NEAR(calculate_lj({0, 0, 5.999999}, P("C_3"), P("C_3"), 36.0, 1.0)->energy, 0.0, 1e-15);
    // The pair scale multiplies the depth.
    EXPECT_NEAR(calculate_lj({3.851, 0, 0}, P("C_3"), P("C_3"), 36.0, 0.5)->energy, -0.0525, 1e-12);

    EXPECT_FALSE(calculate_lj({6.0, 0, 0}, P("C_3"), P("C_3"), 36.0, 1.0));
    EXPECT_FALSE(calculate_lj({1e-7, 0, 0}, P("C_3"), P("C_3"), 36.0, 1.0));
    EXPECT_FALSE(calculate_lj({3.0, 0, 0}, P("C_3"), nullptr, 36.0, 1.0));
}

TEST(VanDerWaals, ForcesAreMinusTheGradientAndClamp) {
    expect_forces_match_gradient(lj_term("C_3", "O_3", 6.0, 1.0), {{0, 0, 0}, {2.9, 1.2, -0.8}});
    expect_forces_match_gradient(lj_term("C_3", "H_", 6.0, 0.5), {{0, 0, 0}, {5.1, 2.0, 1.0}});  // in the switch

    // Closer than 0.1 x = 0.3851: evaluated at 0.3851, pushed apart with the capped 10000 along r.
    const auto close = calculate_lj({0.1, 0.1, 0}, P("C_3"), P("C_3"), 36.0, 1.0);
    const auto at_floor = calculate_lj({0.3851, 0, 0}, P("C_3"), P("C_3"), 36.0, 1.0);
    ASSERT_TRUE(close && at_floor);
    EXPECT_DOUBLE_EQ(close->energy, at_floor->energy);
    EXPECT_NEAR(close->force_i.x(), 10000.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(close->force_i.y(), 10000.0 / std::sqrt(2.0), 1e-9);
    // "Du" pairs (D = 5000, x = 0.4) attract with far more than 500 just beyond x: capped at -500.
    const auto pull = calculate_lj({0.45, 0, 0}, P("Du"), P("Du"), 36.0, 1.0);
    ASSERT_TRUE(pull);
    EXPECT_DOUBLE_EQ(pull->force_i.x(), -500.0);
}

TEST(Coulomb, HandDerivedValuesAndShiftedForce) {
    // q = 0.4 and -0.3 at 3 Å, cutoff 6, scale 0.5, alpha 0.35 (reference values from the exact erfc):
    // E = 332.0637 * -0.12 * 0.5 * (erfc(1.05)/3 - erfc(2.1)/6) = -0.90370578,
    // F = A s (erfc(1.05)/9 + 0.394933 exp(-1.1025)/3 - f_c) = -1.15783664 (attractive).
    const auto t = calculate_coulomb({0, 0, 3.0}, 0.4, -0.3, 6.0, 0.5);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->energy, -0.9037057847433139, 1e-6);
    EXPECT_NEAR(t->force_i.z(), -1.1578366449091428, 1e-6);
    EXPECT_NEAR(erfcc(1.05), std::erfc(1.05), 2e-7);
    EXPECT_NEAR(erfcc(-0.7), std::erfc(-0.7), 2e-7);

    // The force is minus the energy's derivative plus the constant shift A s f_c (to the accuracy of
    // the erfc approximation, whose derivative is not exactly -2/sqrt(pi) exp(-z^2)).
    const Vec3 r(1.3, -2.2, 0.9);
    const double h = 1e-6;
    const double dE = (calculate_coulomb(r * (1 + h), 0.4, -0.3, 6.0, 0.5)->energy -
                       calculate_coulomb(r * (1 - h), 0.4, -0.3, 6.0, 0.5)->energy) /
                      (2 * h * r.norm());
    const CoulombShift shift = CoulombShift::at(6.0);
    const double a_s = 332.0637 * 0.4 * -0.3 * 0.5;
    EXPECT_NEAR(calculate_coulomb(r, 0.4, -0.3, 6.0, 0.5)->force_i.dot(r.normalized()), -dE - a_s * shift.force, 1e-6);

    // Just inside the cutoff both energy and force are close to zero.
    const auto edge = calculate_coulomb({5.9999, 0, 0}, 0.4, -0.3, 6.0, 0.5);
    ASSERT_TRUE(edge);
    EXPECT_NEAR(edge->energy, 0.0, 1e-5);
    EXPECT_NEAR(edge->force_i.norm(), 0.0, 1e-5);

    EXPECT_FALSE(calculate_coulomb({3.0, 0, 0}, 0.0, -0.3, 6.0, 0.5));
    EXPECT_FALSE(calculate_coulomb({3.0, 0, 0}, 0.4, 1e-13, 6.0, 0.5));
    EXPECT_FALSE(calculate_coulomb({6.0, 0, 0}, 0.4, -0.3, 6.0, 0.5));
    EXPECT_FALSE(calculate_coulomb({0, 0, 0}, 0.4, -0.3, 6.0, 0.5));
}
