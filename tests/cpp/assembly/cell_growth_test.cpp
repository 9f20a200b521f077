// Cells filled by growing chains inside the cell: the invariants a physicist checks first
// (no close contacts, atoms inside the cell, intact molecules with sane bonds), repeatability
// under a seed, the recipe keys and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "zolt/assembly/builder.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using assembly::Builder;

namespace {

struct Built {
    std::string output;
    std::string error;
    System system;
};

Built build_recipe(const std::string& yaml) {
    Builder builder(assembly::parse_recipe(yaml));
    testing::internal::CaptureStdout();
    Built out;
    try {
        builder.make_templates();
        builder.build();
        out.system = *builder.system;
    } catch (const Error& e) {
        out.error = e.what();
    }
    out.output = testing::internal::GetCapturedStdout();
    return out;
}

double separation(const System& s, std::size_t i, std::size_t j) {
    Eigen::Vector3d f = s.inv_cell * (s.atoms[i].position - s.atoms[j].position);
    for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
    return (s.cell * f).norm();
}

// Bonds between every pair of atoms by breadth-first search (the reference for exclusions).
std::vector<std::vector<int>> bond_counts(const System& s) {
    const std::size_t n = s.atoms.size();
    std::vector<std::vector<std::size_t>> adj(n);
    for (const Bond& b : s.bonds) {
        adj[b.i].push_back(b.j);
        adj[b.j].push_back(b.i);
    }
    std::vector<std::vector<int>> d(n, std::vector<int>(n, -1));
    for (std::size_t a = 0; a < n; ++a) {
        std::deque<std::size_t> q{a};
        d[a][a] = 0;
        while (!q.empty()) {
            const std::size_t x = q.front();
            q.pop_front();
            for (std::size_t y : adj[x]) {
                if (d[a][y] >= 0) continue;
                d[a][y] = d[a][x] + 1;
                q.push_back(y);
            }
        }
    }
    return d;
}

const char* kDenseMix = R"(
system: {density: 0.8, packing: grow, seed: 11}
components:
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 12, n_chains: 6}}
  - {name: PP, role: polymer, input: {smiles: "*CC(C)*"}, polymer_params: {degree: 8, n_chains: 3, tacticity: syndiotactic}}
  - {name: TOL, role: molecule, input: {smiles: "Cc1ccccc1"}, count: 8}
  - {name: NA, role: ion, input: {smiles: "[Na+]"}, count: 2}
)";

TEST(GrowPacking, DenseCellHasNoCloseContactsAndIntactMolecules) {
    const Built b = build_recipe(kDenseMix);
    ASSERT_EQ(b.error, "");
    const System& s = b.system;
    // 6 x (12 x 6 + 2) + 3 x (8 x 9 + 2) + 8 x 15 + 2 atoms.
    ASSERT_EQ(s.atoms.size(), 6u * 74u + 3u * 74u + 8u * 15u + 2u);
    const auto d = bond_counts(s);
    double closest = 1e9;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        const Eigen::Vector3d f = s.inv_cell * s.atoms[i].position;
        EXPECT_TRUE((f.array() >= 0.0).all() && (f.array() < 1.0).all()) << i;
        if (s.atoms[i].element == "H") continue;
        for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
            if (s.atoms[j].element == "H" || (d[i][j] >= 0 && d[i][j] <= 3)) continue;
            closest = std::min(closest, separation(s, i, j));
        }
    }
    EXPECT_GE(closest, 2.0);
    // Every bond joins atoms of one molecule at a chemical length; molecules are connected,
    // numbered 1..N in component order and named after their component.
    for (const Bond& bond : s.bonds) {
        EXPECT_EQ(s.atoms[bond.i].res_id, s.atoms[bond.j].res_id);
        const double length = separation(s, bond.i, bond.j);
        EXPECT_GT(length, 0.9);
        EXPECT_LT(length, 1.8);
    }
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        const Atom& a = s.atoms[i];
        EXPECT_TRUE(a.res_id == previous || a.res_id == previous + 1) << i;
        previous = a.res_id;
        const char* name = a.res_id <= 6 ? "PE" : a.res_id <= 9 ? "PP" : a.res_id <= 17 ? "TOL" : "NA";
        EXPECT_EQ(a.res_name, name) << i;
        if (i > 0 && s.atoms[i - 1].res_id == a.res_id) EXPECT_GE(d[i - 1][i], 1) << "molecule split at atom " << i;
    }
    EXPECT_EQ(previous, 19u);
    EXPECT_NE(b.output.find("Growing 9 chain(s) inside the cell...\n"), std::string::npos);
    EXPECT_NE(b.output.find("Inserting 10 molecule(s) into the free volume...\n"), std::string::npos);
    EXPECT_NE(b.output.find("Closest non-bonded heavy-atom pair: "), std::string::npos);
    EXPECT_NE(b.output.find("pairs under 2.0 A: 0\n"), std::string::npos);
}

TEST(GrowPacking, SyndiotacticChainsAlternateTheirStereocentres) {
    // Handedness at each CH carbon of a grown chain: (C_prev - C) x (C_next - C) . (CH3 - C),
    // whose sign inverts from one monomer to the next in a syndiotactic chain.
    const Built b = build_recipe(R"(
system: {density: 0.5, packing: grow, seed: 3}
components:
  - {name: PP, role: polymer, input: {smiles: "*CC(C)*"}, polymer_params: {degree: 10, n_chains: 2, tacticity: syndiotactic}}
)");
    ASSERT_EQ(b.error, "");
    const System& s = b.system;
    std::vector<std::vector<std::size_t>> carbons_of(s.atoms.size());
    for (const Bond& bond : s.bonds) {
        if (s.atoms[bond.i].element == "C" && s.atoms[bond.j].element == "C") {
            carbons_of[bond.i].push_back(bond.j);
            carbons_of[bond.j].push_back(bond.i);
        }
    }
    for (std::uint64_t chain = 1; chain <= 2; ++chain) {
        std::vector<double> signs;
        for (std::size_t c = 0; c < s.atoms.size(); ++c) {
            if (s.atoms[c].res_id != chain || carbons_of[c].size() != 3) continue;
            // The methyl is the carbon neighbour with a single carbon neighbour of its own.
            std::vector<std::size_t> backbone;
            std::size_t methyl = 0;
            for (std::size_t n : carbons_of[c]) {
                if (carbons_of[n].size() == 1) methyl = n;
                else backbone.push_back(n);
            }
            if (backbone.size() != 2) continue;
            std::sort(backbone.begin(), backbone.end());
            const auto v = [&](std::size_t a) {
                Eigen::Vector3d f = s.inv_cell * (s.atoms[a].position - s.atoms[c].position);
                for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
                return Eigen::Vector3d(s.cell * f);
            };
            signs.push_back(v(backbone[0]).cross(v(backbone[1])).dot(v(methyl)));
        }
        // Links follow the CH carbons of copies 0-8; the first of them carries two methyl groups
        // (the chain end is one) and is no stereocentre.
        ASSERT_EQ(signs.size(), 8u);
        for (std::size_t k = 1; k < signs.size(); ++k) EXPECT_LT(signs[k] * signs[k - 1], 0.0) << chain << " " << k;
    }
}

TEST(GrowPacking, ASeedRepeatsTheBuild) {
    const std::string yaml = R"(
system: {density: 0.7, packing: grow, seed: 42}
components:
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 10, n_chains: 4, tacticity: atactic}}
  - {name: W, role: molecule, input: {smiles: O}, count: 20}
)";
    const Built first = build_recipe(yaml), second = build_recipe(yaml);
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(first.system.atoms.size(), second.system.atoms.size());
    for (std::size_t i = 0; i < first.system.atoms.size(); ++i) {
        EXPECT_EQ(first.system.atoms[i].position, second.system.atoms[i].position) << i;
        EXPECT_EQ(first.system.atoms[i].charge, second.system.atoms[i].charge) << i;
    }
    const Built other = build_recipe(std::string(yaml).replace(yaml.find("42"), 2, "43"));
    EXPECT_NE(first.system.atoms[0].position, other.system.atoms[0].position);
}

TEST(GrowPacking, RecipeKeysAndRefusals) {
    const auto parsed = assembly::parse_recipe("system: {density: 1, packing: grow, seed: 5}\ncomponents: []\n");
    EXPECT_EQ(parsed.system.packing, assembly::Packing::Grow);
    EXPECT_EQ(parsed.system.seed, 5u);
    const auto plain = assembly::parse_recipe("system: {density: 1}\ncomponents: []\n");
    EXPECT_FALSE(plain.system.packing.has_value());
    EXPECT_FALSE(plain.system.seed.has_value());
    for (const char* bad : {"packing: Grow", "packing: random", "seed: -1", "seed: 1.5"}) {
        EXPECT_THROW(assembly::parse_recipe(std::string("system: {density: 1, ") + bad + "}\ncomponents: []\n"), Error)
            << bad;
    }

    struct Case {
        const char* yaml;
        const char* message;
    };
    const Case cases[] = {
        // Far beyond any liquid: the molecules' own volume exceeds the cell.
        {R"(
system: {density: 1.0, cell_shape: [9, 9, 9], packing: grow, seed: 1}
components:
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 12, n_chains: 8}}
)",
         "The molecules need 3390 A^3 of their own (van der Waals volume) but the cell holds 729 A^3"},
        {R"(
system: {density: 4.0, packing: grow, seed: 1}
components:
  - {name: W, role: molecule, input: {smiles: O}, count: 400}
)",
         "The molecules need 6940 A^3 of their own (van der Waals volume) but the cell holds 2991 A^3"},
        {R"(
system: {density: 1.0, cell_shape: [4, 30, 30], packing: grow}
components:
  - {name: OCT, role: molecule, input: {smiles: CCCCCCCC}, count: 1}
)",
         "The cell (4.00 A across at its narrowest) is smaller than one molecule of OCT"},
    };
    for (const Case& c : cases) {
        const Built b = build_recipe(c.yaml);
        EXPECT_EQ(b.error.rfind(c.message, 0), 0u) << b.error << " -- expected: " << c.message;
    }
}

}  // namespace

namespace {

TEST(GrowPacking, CrowdedSolutionsStillBuildAndRelaxApart) {
    // Benzene at 1.4 g/cm^3 (liquid: 0.88) fills 93 % of the cell with its own volume: some
    // molecules find no free place and take their least crowded trial, which the build reports;
    // the relaxation's push-off then separates them.
    const Built b = build_recipe(R"(
system: {density: 1.4, packing: grow, seed: 3}
components:
  - {name: BNZ, role: molecule, input: {smiles: c1ccccc1}, count: 100}
)");
    ASSERT_EQ(b.error, "");
    EXPECT_NE(b.output.find("molecule(s) found no free place and went in at their least crowded trial"),
              std::string::npos)
        << b.output;
    ASSERT_EQ(b.system.atoms.size(), 1200u);
    System relaxed = b.system;
    testing::internal::CaptureStdout();
    forcefield::minimize(relaxed, forcefield::build_command_relaxation());
    testing::internal::GetCapturedStdout();
    const ContactSummary contacts = nonbonded_contacts(relaxed, true, 2.0, 4.0);
    EXPECT_EQ(contacts.below, 0u) << contacts.distance;
}

}  // namespace
