// The whole preparation pipeline: SMILES graph, VSEPR coordinates, Gasteiger charges and the
// FIRE relaxation, for single molecules and a grown chain. Geometry is checked against values
// worked out by hand from the UFF parameter table (radii, electronegativities, effective charges,
// van der Waals distances and depths). The thread's generator is seeded per test so that the
// random start positions, and so the results, repeat from run to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Eigenvalues>

#include "zolt/construct/angle_strain.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/construct/vsepr_optimizer.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/io/mol.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/random.hpp"

using namespace zolt;
using namespace zolt::construct;

namespace {

constexpr double kTetrahedral = 109.4712206;

double distance(const MoleculeTemplate& m, std::uint64_t a, std::uint64_t b) {
    return (m.atoms[a].position - m.atoms[b].position).norm();
}

double angle_deg(const MoleculeTemplate& m, std::uint64_t a, std::uint64_t centre, std::uint64_t b) {
    const Eigen::Vector3d u = m.atoms[a].position - m.atoms[centre].position;
    const Eigen::Vector3d v = m.atoms[b].position - m.atoms[centre].position;
    return std::acos(std::clamp(u.dot(v) / (u.norm() * v.norm()), -1.0, 1.0)) * 180.0 / M_PI;
}

std::vector<std::vector<std::uint64_t>> neighbours_of(const MoleculeTemplate& m) {
    std::vector<std::vector<std::uint64_t>> out(m.atoms.size());
    for (const Bond& b : m.bonds) {
        out[b.i].push_back(b.j);
        out[b.j].push_back(b.i);
    }
    return out;
}

// Largest distance of the given atoms from their least-squares plane.
double plane_deviation(const MoleculeTemplate& m, const std::vector<std::uint64_t>& atoms) {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (auto a : atoms) centre += m.atoms[a].position;
    centre /= static_cast<double>(atoms.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (auto a : atoms) {
        const Eigen::Vector3d d = m.atoms[a].position - centre;
        scatter += d * d.transpose();
    }
    const Eigen::Vector3d normal = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvectors().col(0);
    double worst = 0.0;
    for (auto a : atoms) worst = std::max(worst, std::abs(normal.dot(m.atoms[a].position - centre)));
    return worst;
}

bool is_heavy(const Atom& a) { return a.element != "H" && a.element != "R"; }

// UFF rest lengths r_I + r_J + r_BO - r_EN: C_3-C_3 1.514, C_R:C_R 1.379, C_R=C_R 1.329,
// C_3-H 1.109, C_R-H 1.081, O_3-H 0.990, N_3-H 1.044 Å. The 1-3 van der Waals pairs, which the
// force field scales by 0.1 instead of excluding, stretch bonds by up to about 0.05 Å (methane's
// C-H to 1.130 Å, see MethaneSettlesAtTheForceFieldMinimum); the windows allow for that.
struct LengthRule {
    const char* a;
    const char* b;
    double order;
    bool both_saturated;  // both atoms carry four neighbours
    double lo, hi;
};
constexpr LengthRule kLengthRules[] = {
    {"C", "C", 1.0, true, 1.50, 1.58}, {"C", "C", 1.5, false, 1.37, 1.43}, {"C", "C", 2.0, false, 1.32, 1.37},
    {"C", "H", 1.0, false, 1.05, 1.14}, {"O", "H", 1.0, false, 0.97, 1.03},  {"N", "H", 1.0, false, 1.03, 1.10},
};

// Bond lengths near their UFF rest values, and no two heavy atoms that are not bonded to each
// other closer than 2.0 Å.
void expect_sound_geometry(const MoleculeTemplate& m) {
    const auto neighbours = neighbours_of(m);
    for (const Bond& bond : m.bonds) {
        const std::string& ea = m.atoms[bond.i].element;
        const std::string& eb = m.atoms[bond.j].element;
        for (const LengthRule& rule : kLengthRules) {
            const bool match = (ea == rule.a && eb == rule.b) || (ea == rule.b && eb == rule.a);
            if (!match || bond.order != rule.order) continue;
            if (rule.both_saturated && (neighbours[bond.i].size() != 4 || neighbours[bond.j].size() != 4)) continue;
            const double d = distance(m, bond.i, bond.j);
            EXPECT_GE(d, rule.lo) << ea << bond.i << "-" << eb << bond.j;
            EXPECT_LE(d, rule.hi) << ea << bond.i << "-" << eb << bond.j;
        }
    }
    for (std::uint64_t a = 0; a < m.atoms.size(); ++a) {
        if (!is_heavy(m.atoms[a])) continue;
        for (std::uint64_t b = a + 1; b < m.atoms.size(); ++b) {
            if (!is_heavy(m.atoms[b])) continue;
            if (std::find(neighbours[a].begin(), neighbours[a].end(), b) != neighbours[a].end()) continue;
            EXPECT_GE(distance(m, a, b), 2.0) << "atoms " << a << " and " << b;
        }
    }
}

double sum_of_charges(const MoleculeTemplate& m) {
    double q = 0.0;
    for (const Atom& a : m.atoms) q += a.charge;
    return q;
}

class TemplatePreparation : public testing::Test {
protected:
    void SetUp() override { util::thread_rng().seed(20240611); }
};

struct PipelineCase {
    const char* smiles;
    std::size_t string_atoms;
    std::size_t atoms;
    std::size_t bonds;
    double total_charge;
    std::size_t r_atoms = 0;  // polymer attachment atoms ("*"), kept without hydrogens
};

TEST_F(TemplatePreparation, ParseSmilesRecordsChargesAndGeometry) {
    const PipelineCase cases[] = {
        {"C", 1, 5, 4, 0.0},
        {"O", 1, 3, 2, 0.0},
        {"[O-]", 1, 1, 0, -1.0},
        {"c1ccccc1", 6, 12, 12, 0.0},
        {"Cc1ccccc1", 7, 15, 15, 0.0},
        {"[NH4+]", 1, 5, 4, 1.0},
        {"C[N+](=O)[O-]", 4, 7, 6, 0.0},
        {"[C]", 1, 5, 4, 0.0},
        {"[CH2]", 1, 3, 2, 0.0},
        {"*CC*", 4, 8, 7, 0.0, 2},
        {"[CH5]", 1, 5, 4, 0.0},
        {"C/C=C/C", 4, 12, 11, 0.0},
        {"c%10ccccc%10", 6, 12, 12, 0.0},
        {"CCO.O", 4, 12, 10, 0.0},
        {"CC(=O)[O-].[NH4+]", 5, 12, 10, 0.0},
        {"CCC(=O)O", 5, 11, 10, 0.0},
    };
    for (const PipelineCase& c : cases) {
        SCOPED_TRACE(c.smiles);
        const MoleculeTemplate m = parse_smiles(c.smiles);
        ASSERT_EQ(m.atoms.size(), c.atoms);
        ASSERT_EQ(m.bonds.size(), c.bonds);

        double formal = 0.0;
        std::size_t r_atoms = 0;
        for (std::size_t k = 0; k < m.atoms.size(); ++k) {
            const Atom& a = m.atoms[k];
            EXPECT_EQ(a.id, k);
            EXPECT_EQ(a.res_name, "MOL");
            EXPECT_EQ(a.res_id, 0u);
            EXPECT_EQ(a.atom_type, a.element);
            EXPECT_EQ(a.element == "H", k >= c.string_atoms) << "atom " << k;
            EXPECT_TRUE(a.position.allFinite()) << "atom " << k;
            EXPECT_TRUE(std::isfinite(a.charge)) << "atom " << k;
            formal += a.formal_charge;
            r_atoms += a.element == "R" ? 1 : 0;
        }
        EXPECT_EQ(r_atoms, c.r_atoms);
        EXPECT_EQ(formal, c.total_charge);
        EXPECT_NEAR(sum_of_charges(m), c.total_charge, 1e-9);

        // Hydrogen bonds come last, one per hydrogen in hydrogen order, grouped by parent.
        const std::size_t hydrogens = c.atoms - c.string_atoms;
        const std::size_t first = c.bonds - hydrogens;
        for (std::size_t b = first; b < m.bonds.size(); ++b) {
            EXPECT_EQ(m.bonds[b].j, c.string_atoms + (b - first));
            EXPECT_LT(m.bonds[b].i, c.string_atoms);
            EXPECT_NE(m.atoms[m.bonds[b].i].element, "R");
            if (b > first) EXPECT_GE(m.bonds[b].i, m.bonds[b - 1].i);
        }
        expect_sound_geometry(m);
    }
}

// Methane keeps its tetrahedral symmetry, so its C-H length r is the minimum of
//   E(r) = 4 * 1/2 k (r - r0)^2 + 6 * 0.1 D ((x/s)^12 - 2 (x/s)^6),  s = r sqrt(8/3),
// the four C_3-H bonds (r0 = 0.757 + 0.354 - r_EN = 1.10940 Å, k = 664.12 * 1.912 * 0.712 / r0^3)
// and the six H-H pairs, 1-3 pairs with van der Waals scale 0.1 (x = 2.886 Å, D = 0.044
// kcal/mol). The Coulomb term between the hydrogens' small charges moves it by well under 0.001 Å.
TEST_F(TemplatePreparation, MethaneSettlesAtTheForceFieldMinimum) {
    const double r_en = 0.757 * 0.354 * std::pow(std::sqrt(5.343) - std::sqrt(4.528), 2) / (5.343 * 0.757 + 4.528 * 0.354);
    const double r0 = 0.757 + 0.354 - r_en;
    const double k = 664.12 * 1.912 * 0.712 / std::pow(r0, 3);
    const double x = 2.886, depth = 0.1 * 0.044, spread = std::sqrt(8.0 / 3.0);
    const auto slope = [&](double r) {
        const double s = spread * r;
        return 4.0 * k * (r - r0) + 6.0 * depth * spread * 12.0 * (std::pow(x, 6) / std::pow(s, 7) - std::pow(x, 12) / std::pow(s, 13));
    };
    double lo = 1.0, hi = 1.3;
    for (int i = 0; i < 60; ++i) (slope(0.5 * (lo + hi)) > 0.0 ? hi : lo) = 0.5 * (lo + hi);
    const double expected = 0.5 * (lo + hi);
    ASSERT_NEAR(expected, 1.1304, 5e-4);

    const MoleculeTemplate m = parse_smiles("C");
    for (std::uint64_t h = 1; h <= 4; ++h) EXPECT_NEAR(distance(m, 0, h), expected, 2e-3) << h;
    for (std::uint64_t a = 1; a <= 4; ++a) {
        for (std::uint64_t b = a + 1; b <= 4; ++b) EXPECT_NEAR(angle_deg(m, a, 0, b), kTetrahedral, 0.5);
    }
}

TEST_F(TemplatePreparation, ParseSmilesAnglesAndPlanarity) {
    // Angles at `centre` between every pair of its neighbours, against UFF's natural angles
    // (a symmetric N_3 centre 109.47, C_R 120).
    struct AngleCase {
        const char* smiles;
        std::uint64_t centre;
        double expected, tolerance;
    };
    const AngleCase angles[] = {
        {"[NH4+]", 0, kTetrahedral, 1.0},
        {"c1ccccc1", 0, 120.0, 2.0},
        {"Cc1ccccc1", 1, 120.0, 3.0},
        {"C/C=C/C", 1, 120.0, 3.0},
    };
    for (const AngleCase& c : angles) {
        SCOPED_TRACE(c.smiles);
        const MoleculeTemplate m = parse_smiles(c.smiles);
        const auto around = neighbours_of(m)[c.centre];
        ASSERT_GE(around.size(), 2u);
        for (std::size_t x = 0; x < around.size(); ++x) {
            for (std::size_t y = x + 1; y < around.size(); ++y) {
                EXPECT_NEAR(angle_deg(m, around[x], c.centre, around[y]), c.expected, c.tolerance)
                    << around[x] << "-" << c.centre << "-" << around[y];
            }
        }
    }
    // The benzene ring is flat: the out-of-plane term holds every carbon in the plane of its
    // three neighbours.
    EXPECT_LT(plane_deviation(parse_smiles("c1ccccc1"), {0, 1, 2, 3, 4, 5}), 0.05);
}

TEST_F(TemplatePreparation, NitromethaneCharges) {
    // Gasteiger charges of C[N+](=O)[O-]: neutral in total, and both oxygens, the most
    // electronegative atoms, negative.
    const MoleculeTemplate m = parse_smiles("C[N+](=O)[O-]");
    EXPECT_NEAR(sum_of_charges(m), 0.0, 1e-9);
    EXPECT_LT(m.atoms[2].charge, 0.0);
    EXPECT_LT(m.atoms[3].charge, 0.0);
}

TEST_F(TemplatePreparation, ParseSmilesPassesReaderErrorsOn) {
    auto message = [](const char* smiles) -> std::string {
        try {
            parse_smiles(smiles);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message("CC)"), "Failed to parse SMILES 'CC)': unexpected character \")\" at position 2");
    EXPECT_EQ(message("C1CC"), "Failed to build graph: unclosed ring bond 1 at position 1");
}

// Largest deviation, in degrees, of any angle at a carbon or nitrogen with four neighbours from
// the tetrahedral angle.
double worst_tetrahedral_deviation(const MoleculeTemplate& m) {
    const auto neighbours = neighbours_of(m);
    double worst = 0.0;
    for (std::uint64_t c = 0; c < m.atoms.size(); ++c) {
        const auto& around = neighbours[c];
        if (around.size() != 4 || (m.atoms[c].element != "C" && m.atoms[c].element != "N")) continue;
        for (std::size_t x = 0; x < 4; ++x) {
            for (std::size_t y = x + 1; y < 4; ++y) {
                worst = std::max(worst, std::abs(angle_deg(m, around[x], c, around[y]) - kTetrahedral));
            }
        }
    }
    return worst;
}

TEST_F(TemplatePreparation, SaturatedCentresComeOutTetrahedral) {
    // Chains used to keep a straight C-C-C angle in about one build of ten, tetramethylammonium
    // a straight C-N-C angle in one of ten; a sample of seeded builds shows neither.
    for (const char* smiles : {"CCCCCCCCCCCC", "C[N+](C)(C)C"}) {
        SCOPED_TRACE(smiles);
        for (int build = 0; build < 30; ++build) {
            EXPECT_LT(worst_tetrahedral_deviation(parse_smiles(smiles)), 15.0) << "build " << build;
        }
    }
}

TEST_F(TemplatePreparation, StrainedResultIsBuiltAgain) {
    // CH2R2 started with R-C-R and H-C-H both straight, symmetric under every mirror through the
    // carbon: neither the coordinate generator nor the minimiser can bend it.
    MoleculeTemplate start;
    const Eigen::Vector3d c(5.0, 5.0, 5.0);
    for (const auto& [element, offset] : {std::pair{"C", Eigen::Vector3d(0, 0, 0)}, {"R", Eigen::Vector3d(1.5, 0, 0)},
                                          {"R", Eigen::Vector3d(-1.5, 0, 0)}, {"H", Eigen::Vector3d(0, 1.1, 0)},
                                          {"H", Eigen::Vector3d(0, -1.1, 0)}}) {
        Atom a;
        a.element = element;
        a.position = c + offset;
        start.atoms.push_back(a);
    }
    start.bonds = {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}, {0, 4, 1.0}};

    MoleculeTemplate once = start;
    VseprOptimizer{1500, 0.15}.optimize(once.atoms, once.bonds);
    relax_template(once);
    ASSERT_GT(angle_deg(once, 1, 0, 2), 170.0) << "the start no longer holds the saddle";

    MoleculeTemplate prepared = start;
    prepare_template(prepared);
    EXPECT_EQ(measure_angle_strain(prepared, 25.0).strained, 0u);
    EXPECT_NEAR(angle_deg(prepared, 1, 0, 2), kTetrahedral, 25.0);
    EXPECT_NEAR(angle_deg(prepared, 3, 0, 4), kTetrahedral, 25.0);
}

// furan.mol, written by RDKit, keeps the ring in Kekulé form: C0-C1 single, C1=C2, C2-O3, O3-C4,
// C4=C0. Prepared as the builder prepares a component, it must come out as 'c1ccoc1' does, whose
// atoms and bonds follow the same order.
TEST_F(TemplatePreparation, KekuleRingFromFileRelaxesLikeAromaticSmiles) {
    MoleculeTemplate from_file = io::parse_mol(util::read_text_file(ZOLT_TEST_DATA "/furan.mol"));
    ASSERT_EQ(from_file.bonds[1].order, 2.0);
    prepare_template(from_file);
    EXPECT_EQ(from_file.bonds[1].order, 2.0);  // the template keeps the orders it was read with
    const MoleculeTemplate from_smiles = parse_smiles("c1ccoc1");

    const forcefield::TypedSystem typed_file = forcefield::as_uff_system(from_file);
    const forcefield::TypedSystem typed_smiles = forcefield::as_uff_system(from_smiles);
    ASSERT_EQ(typed_file.atoms.size(), typed_smiles.atoms.size());
    for (std::size_t k = 0; k < typed_file.atoms.size(); ++k) {
        EXPECT_EQ(typed_file.atoms[k].uff_type, typed_smiles.atoms[k].uff_type) << "atom " << k;
    }
    const std::pair<std::uint64_t, std::uint64_t> ring[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
    for (const auto& [a, b] : ring) {
        EXPECT_NEAR(distance(from_file, a, b), distance(from_smiles, a, b), 0.005) << a << "-" << b;
    }
}

TEST_F(TemplatePreparation, RelaxedPolyethyleneChain) {
    const MoleculeTemplate monomer = parse_smiles("*CC*");
    const PolymerIndices found = resolve_polymer_indices(monomer, std::nullopt, std::nullopt);
    PolymerParams params;
    params.head_index = found.head;
    params.tail_index = found.tail;
    params.head_leaving_index = found.head_leaving;
    params.tail_leaving_index = found.tail_leaving;
    params.degree = 10;
    const MoleculeTemplate chain = generate_chain(monomer, params);

    // 10 x (2 C + 4 H) and the two end R atoms turned into hydrogens; a tree of bonds.
    ASSERT_EQ(chain.atoms.size(), 62u);
    ASSERT_EQ(chain.bonds.size(), 61u);
    for (const Atom& a : chain.atoms) {
        EXPECT_TRUE(a.element == "C" || a.element == "H") << a.element;
        EXPECT_TRUE(a.position.allFinite());
    }
    EXPECT_NEAR(sum_of_charges(chain), 0.0, 1e-9);

    std::size_t joints = 0;
    for (const Bond& b : chain.bonds) {
        if (chain.atoms[b.i].res_id == chain.atoms[b.j].res_id) continue;
        ++joints;
        EXPECT_EQ(chain.atoms[b.i].element, "C");
        EXPECT_EQ(chain.atoms[b.j].element, "C");
        EXPECT_EQ(b.order, 1.0);
    }
    EXPECT_EQ(joints, 9u);
    expect_sound_geometry(chain);

    // Relaxed, the backbone is a zig-zag near the tetrahedral angle.
    const auto neighbours = neighbours_of(chain);
    for (std::uint64_t c = 0; c < chain.atoms.size(); ++c) {
        if (chain.atoms[c].element != "C") continue;
        std::vector<std::uint64_t> carbons;
        for (auto n : neighbours[c]) {
            if (chain.atoms[n].element == "C") carbons.push_back(n);
        }
        if (carbons.size() == 2) EXPECT_NEAR(angle_deg(chain, carbons[0], c, carbons[1]), kTetrahedral, 3.0) << "at " << c;
    }
}

TEST_F(TemplatePreparation, LongChainKeepsTheMonomerBondLength) {
    // Grown as the monomer's zig-zag, a long chain relaxes to the monomer's own C-C length:
    // a straight start would leave the backbone stretched.
    const MoleculeTemplate monomer = parse_smiles("*CC*");
    const PolymerIndices found = resolve_polymer_indices(monomer, std::nullopt, std::nullopt);
    PolymerParams params;
    fill_absent_indices(params, found);
    params.degree = 300;
    const MoleculeTemplate chain = generate_chain(monomer, params);
    double sum = 0.0;
    std::size_t count = 0, long_bonds = 0;
    for (const Bond& b : chain.bonds) {
        if (chain.atoms[b.i].element != "C" || chain.atoms[b.j].element != "C") continue;
        const double d = distance(chain, b.i, b.j);
        sum += d;
        ++count;
        long_bonds += d > 1.6 ? 1 : 0;
    }
    ASSERT_EQ(count, 599u);
    EXPECT_NEAR(sum / static_cast<double>(count), distance(monomer, found.head, found.tail), 0.02);
    EXPECT_EQ(long_bonds, 0u);
}

}  // namespace
