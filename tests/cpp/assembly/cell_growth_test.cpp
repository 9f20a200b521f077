// Cells filled by growing chains inside the cell: the invariants a physicist checks first
// (no close contacts, atoms inside the cell, intact molecules with sane bonds), repeatability
// under a seed, the recipe keys and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <fmt/format.h>

#include "zolt/assembly/builder.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using assembly::Builder;

namespace {

// Outcome of one recipe run. An empty error means both build steps finished; after a refusal,
// system keeps its default value and output still holds whatever was printed before the throw, so
// a test has to check error before it indexes atoms.
struct Built {
    std::string output;
    std::string error;
    System system;
};

// Runs a recipe from YAML to a finished cell and turns a thrown Error into text. Parsing and
// constructing the Builder come before the try, so a recipe that parse_recipe rejects throws out
// of this helper instead of filling error; tests of malformed keys therefore call parse_recipe
// directly.
Built build_recipe(const std::string& yaml) {
    Builder builder(assembly::parse_recipe(yaml));
    testing::internal::CaptureStdout();
    Built out;
    try {
        builder.make_templates();
        builder.build();
        // Reached only if neither step threw. The builder is local, so the system has to be handed
        // to the result before the function returns.
        out.system = *builder.system;
    } catch (const Error& e) {
        out.error = e.what();
    }
    // Ends the capture after the catch, so it is released on the refused path too. GoogleTest
    // allows one stdout capture at a time, and a later build or minimisation opens its own.
    out.output = testing::internal::GetCapturedStdout();
    return out;
}

// Minimum-image distance. The difference is taken in fractional coordinates, the nearest whole
// number of cells is removed on each axis, and the rest is mapped back to length. In a 20 A cubic
// cell, atoms at x = 0.5 and 19.5 differ by -0.95, which becomes 0.05, so they are 1 A apart and
// not 19.
double separation(const System& s, std::size_t i, std::size_t j) {
    Eigen::Vector3d f = s.inv_cell * (s.atoms[i].position - s.atoms[j].position);
    for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
    return (s.cell * f).norm();
}

// Bonds between every pair of atoms by breadth-first search (the reference for exclusions).
std::vector<std::vector<int>> bond_counts(const System& s) {
    // The table is n by n and indexed by atom number. An entry of -1 means that no path of bonds
    // joins the two atoms, which puts them in different molecules; the callers rely on that value
    // to tell such pairs from close neighbours.
    const std::size_t n = s.atoms.size();
    std::vector<std::vector<std::size_t>> adj(n);
    for (const Bond& b : s.bonds) {
        adj[b.i].push_back(b.j);
        adj[b.j].push_back(b.i);
    }
    std::vector<std::vector<int>> d(n, std::vector<int>(n, -1));
    // One search starts from each atom. The queue hands atoms out in order of distance, so the
    // first count written for an atom is its smallest; in a benzene ring the opposite carbon gets
    // 3 whichever way round it is reached.
    for (std::size_t a = 0; a < n; ++a) {
        std::deque<std::size_t> q{a};
        d[a][a] = 0;
        while (!q.empty()) {
            const std::size_t x = q.front();
            q.pop_front();
            for (std::size_t y : adj[x]) {
                // An atom that already has a count is left alone. Without this test a ring would
                // feed the queue for ever and longer routes would overwrite shorter ones.
                if (d[a][y] >= 0) continue;
                d[a][y] = d[a][x] + 1;
                q.push_back(y);
            }
        }
    }
    return d;
}

// The order and the counts here fix the residue numbers that the test below expects: 1-6 PE, 7-9
// PP, 10-17 TOL, 18-19 NA. A change to either has to be carried into its atom total, its name
// thresholds and the chain and molecule counts it looks for in the output.
const char* kDenseMix = R"(
system: {density: 0.8, packing: grow, seed: 11}
components:
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 12, n_chains: 6}}
  - {name: PP, role: polymer, input: {smiles: "*CC(C)*"}, polymer_params: {degree: 8, n_chains: 3, tacticity: syndiotactic}}
  - {name: TOL, role: molecule, input: {smiles: "Cc1ccccc1"}, count: 8}
  - {name: NA, role: ion, input: {smiles: "[Na+]"}, count: 2}
)";

// Judges the cell by brute force over pairs of its 788 atoms, using bond_counts and separation
// from this document and not the library's own contact search, so an error in that search cannot
// hide a bad cell.
TEST(GrowPacking, DenseCellHasNoCloseContactsAndIntactMolecules) {
    const Built b = build_recipe(kDenseMix);
    // A fatal assertion, because after a refusal the system has no atoms worth checking and the
    // reported error is the useful message.
    ASSERT_EQ(b.error, "");
    const System& s = b.system;
    // 6 x (12 x 6 + 2) + 3 x (8 x 9 + 2) + 8 x 15 + 2 atoms.
    ASSERT_EQ(s.atoms.size(), 6u * 74u + 3u * 74u + 8u * 15u + 2u);
    const auto d = bond_counts(s);
    double closest = 1e9;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        const Eigen::Vector3d f = s.inv_cell * s.atoms[i].position;
        // The range is half open: an atom exactly on the upper face has to be stored at 0, not 1.
        // Since atoms are stored wrapped, a molecule may be split across opposite faces, which is
        // why lengths below go through separation.
        EXPECT_TRUE((f.array() >= 0.0).all() && (f.array() < 1.0).all()) << i;
        if (s.atoms[i].element == "H") continue;
        for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
            // Heavy atoms up to three bonds apart are skipped, as bonds, angles and torsions set
            // their distance. The d >= 0 part is essential: pairs in different molecules hold -1,
            // which is also <= 3, and would otherwise drop out of the check altogether.
            if (s.atoms[j].element == "H" || (d[i][j] >= 0 && d[i][j] <= 3)) continue;
            closest = std::min(closest, separation(s, i, j));
        }
    }
    EXPECT_GE(closest, 2.0);
    // Pairs with a hydrogen beyond 1-3 keep 1.2 A apart, and the closing line says so for all atoms.
    double closest_hydrogen = 1e9;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
            // Takes the pairs the first loop left out, those with at least one hydrogen, and skips
            // those up to two bonds apart: a C-H bond of about 1.09 A would break the 1.2 A limit
            // by itself. Hydrogens three bonds apart, as across a C-C bond, are tested.
            if ((s.atoms[i].element != "H" && s.atoms[j].element != "H") || (d[i][j] >= 0 && d[i][j] <= 2)) continue;
            closest_hydrogen = std::min(closest_hydrogen, separation(s, i, j));
        }
    }
    EXPECT_GE(closest_hydrogen, 1.2);
    EXPECT_NE(b.output.find("Closest pair of all atoms beyond 1-3: "), std::string::npos);
    // Every bond joins atoms of one molecule at a chemical length; molecules are connected,
    // numbered 1..N in component order and named after their component.
    for (const Bond& bond : s.bonds) {
        EXPECT_EQ(s.atoms[bond.i].res_id, s.atoms[bond.j].res_id);
        // The limits take in C-H at about 1.09 A, aromatic C-C at about 1.39 A and single C-C at
        // about 1.54 A. A bond that crosses a face is measured through it, so wrapping does not
        // make it look as long as the cell.
        const double length = separation(s, bond.i, bond.j);
        EXPECT_GT(length, 0.9);
        EXPECT_LT(length, 1.8);
    }
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        const Atom& a = s.atoms[i];
        // The number may stay the same or rise by one from atom to atom. With the final value of
        // 19 = 6 + 3 + 8 + 2 checked after the loop, this shows that a molecule's atoms are stored
        // together and that no number is skipped.
        EXPECT_TRUE(a.res_id == previous || a.res_id == previous + 1) << i;
        previous = a.res_id;
        // The thresholds are running totals of the recipe's counts: 6, then 6 + 3 = 9, then 9 + 8
        // = 17, with the two ions after that.
        const char* name = a.res_id <= 6 ? "PE" : a.res_id <= 9 ? "PP" : a.res_id <= 17 ? "TOL" : "NA";
        EXPECT_EQ(a.res_name, name) << i;
        // Neighbours in storage order with the same number must be joined by some path of bonds;
        // -1 fails. Carried from atom to atom through the block, this proves the molecule is in
        // one piece. A single-atom ion has no such pair and is passed over.
        if (i > 0 && s.atoms[i - 1].res_id == a.res_id) EXPECT_GE(d[i - 1][i], 1) << "molecule split at atom " << i;
    }
    EXPECT_EQ(previous, 19u);
    // 9 is the 6 PE plus 3 PP chains; the 10 inserted molecules in the next check are the 8 TOL
    // plus the 2 NA, so ions are counted as molecules.
    EXPECT_NE(b.output.find("Growing 9 chain(s) inside the cell...\n"), std::string::npos);
    EXPECT_NE(b.output.find("Inserting 10 molecule(s) into the free volume...\n"), std::string::npos);
    EXPECT_NE(b.output.find("Closest non-bonded heavy-atom pair: "), std::string::npos);
    EXPECT_NE(b.output.find("pairs under 2.0 A: 0\n"), std::string::npos);
}

TEST(GrowPacking, EndGroupsInBothPackings) {
    // A *CC* chain of 6 has 38 atoms with its hydrogen caps; a methyl head (4 atoms) and a
    // hydroxyl tail (2) replace them: 42 atoms, 13 C, 1 O, 28 H. In each chain, the first copy's
    // six atoms (head C first) are followed by the methyl (C at 6), and the last copy's six
    // (tail C at 35) by O at 40 and its H at 41.
    for (const char* packing : {"grid", "grow"}) {
        // The same recipe goes through both packings, which must agree on composition and on atom
        // order, since the index checks below are shared.
        const Built b = build_recipe(std::string("system: {density: 0.5, seed: 6, packing: ") + packing + R"(}
components:
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 6, n_chains: 3, end_groups: {head: "C*", tail: "*O"}}}
)");
        ASSERT_EQ(b.error, "") << packing;
        const System& s = b.system;
        ASSERT_EQ(s.atoms.size(), 3u * 42u) << packing;
        const auto d = bond_counts(s);
        for (std::size_t chain = 0; chain < 3; ++chain) {
            // Offsets within a 42-atom chain: first copy 0-5, methyl 6-9, the four middle copies
            // 10-33, last copy 34-39, hydroxyl 40-41. The end groups are thus stored right after
            // the copy they are bonded to and not both at the end.
            const std::size_t first = 42 * chain;
            int carbons = 0, oxygens = 0, hydrogens = 0;
            for (std::size_t a = first; a < first + 42; ++a) {
                EXPECT_EQ(s.atoms[a].res_id, chain + 1);
                // Each comparison yields 0 or 1, so adding it counts the atoms of that element.
                carbons += s.atoms[a].element == "C";
                oxygens += s.atoms[a].element == "O";
                hydrogens += s.atoms[a].element == "H";
            }
            EXPECT_EQ(carbons, 13) << packing;
            EXPECT_EQ(oxygens, 1) << packing;
            EXPECT_EQ(hydrogens, 28) << packing;
            EXPECT_EQ(s.atoms[first + 6].element, "C");
            // A count of 1 means directly bonded. The element check alone would accept any carbon
            // stored at this place; this one ties the methyl to the head carbon.
            EXPECT_EQ(d[first + 6][first], 1) << packing;
            EXPECT_EQ(s.atoms[first + 40].element, "O");
            EXPECT_EQ(d[first + 40][first + 35], 1) << packing;
            EXPECT_EQ(d[first + 40][first + 41], 1) << packing;
        }
        double closest = 1e9;
        for (std::size_t i = 0; i < s.atoms.size(); ++i) {
            for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
                if (s.atoms[i].element == "H" || s.atoms[j].element == "H" || (d[i][j] >= 0 && d[i][j] <= 3)) continue;
                closest = std::min(closest, separation(s, i, j));
            }
        }
        EXPECT_GE(closest, 2.0) << packing;
        for (const Bond& bond : s.bonds) {
            EXPECT_GT(separation(s, bond.i, bond.j), 0.9) << packing;
            EXPECT_LT(separation(s, bond.i, bond.j), 1.8) << packing;
        }
    }
    // A refused end group names its component.
    for (const auto& [ends, message] : {std::pair{"{head: CC}", "Component 'PE': The head end group 'CC' needs exactly "
                                                               "one attachment point (*); it has 0"},
                                        std::pair{"{tail: \"*C*\"}", "Component 'PE': The tail end group '*C*' needs "
                                                                       "exactly one attachment point (*); it has 2"}}) {
        // The appended braces close polymer_params and the component, so the end group text
        // supplies just its own map.
        const Built b = build_recipe(std::string(R"(
system: {density: 0.5, packing: grow}
components:
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 6, n_chains: 3, end_groups: )") +
                                     ends + "}}\n");
        // Compared as a whole, so a change of wording in the message, or a build that succeeds and
        // leaves error empty, fails here.
        EXPECT_EQ(b.error, message);
    }
}

// Whether every atom of residue `name` lies in its region, judged here from the region's
// definition: a wrapped fractional coordinate inside [low, high] on each confined axis, or a
// minimum-image distance from the sphere's centre within its radius. Returns the atoms checked.
std::size_t expect_inside(const System& s, const std::string& name, const assembly::Region& region) {
    // The count is returned so that a caller can insist on more than zero; a residue name that
    // matches no atom would otherwise pass without a single check.
    std::size_t checked = 0;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        if (s.atoms[i].res_name != name) continue;
        ++checked;
        Eigen::Vector3d f = s.inv_cell * s.atoms[i].position;
        if (region.shape == assembly::Region::Shape::Sphere) {
            // The centre is fractional like f. Wrapping the difference lets a sphere reach through
            // a face: with centre x = 0.9, an atom at 0.1 differs by -0.8, which becomes 0.2.
            Eigen::Vector3d d = f - region.center;
            for (Eigen::Index k = 0; k < 3; ++k) d[k] -= std::round(d[k]);
            EXPECT_LE((s.cell * d).norm(), region.radius + 1e-9) << name << " atom " << i;
            // A sphere is judged by distance alone, so the per-axis limits below are not applied
            // to it.
            continue;
        }
        for (Eigen::Index k = 0; k < 3; ++k) {
            // Brings the coordinate into one cell before the limits apply; -0.1 becomes 0.9. The
            // three axes are tested alike, so an axis the region leaves free passes because its
            // limits span the whole cell. The 1e-9 absorbs rounding at a boundary.
            const double w = f[k] - std::floor(f[k]);
            EXPECT_GE(w, region.low[k] - 1e-9) << name << " atom " << i << " axis " << k;
            EXPECT_LE(w, region.high[k] + 1e-9) << name << " atom " << i << " axis " << k;
        }
    }
    return checked;
}

TEST(GrowPacking, RegionsHoldEveryAtomOfTheirComponents) {
    // Each shape for molecules beside free chains, and chains themselves in a region: a polymer
    // film under a layer of water, a droplet of chains in a sphere that crosses the cell's faces.
    struct Case {
        // Pasted after the system key and the components key when the loop assembles the recipe,
        // so this text holds a complete flow map and the next one starts on a new line with its
        // list items.
        const char* system;
        const char* components;
        // The expected regions are written out again through the region constructors and not read
        // back from the builder, so a slip in parsing the YAML region shows up as atoms outside.
        std::vector<std::pair<std::string, assembly::Region>> regions;
        std::size_t atoms;
        // The start of a report line. It stops before the figures that follow the counts, which
        // are left unchecked.
        const char* report;
    };
    // A PE chain has 6 atoms per copy plus 2 end hydrogens, so degree 6, 8 and 5 give 38, 50 and
    // 32. In the last case the sphere spans x from 18 - 8 = 10 to 18 + 8 = 26 A in a 20 A cell, so
    // it crosses a face; its two components have the same region and are reported on one line.
    const Case cases[] = {
        {"{density: 0.6, packing: grow, seed: 8}", R"(
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 6, n_chains: 2}}
  - {name: W, role: molecule, input: {smiles: O}, count: 40, region: {slab: {axis: z, from: 0.0, to: 0.5}}}
  - {name: MET, role: molecule, input: {smiles: C}, count: 10, region: {box: {from: [0.0, 0.4, 0.5], to: [0.7, 1.0, 1.0]}}}
  - {name: ETH, role: molecule, input: {smiles: CC}, count: 6, region: {sphere: {center: [0.5, 0.5, 0.5], radius: 6}}}
)",
         {{"W", assembly::slab_region(2, 0.0, 0.5)},
          {"MET", assembly::box_region({0.0, 0.4, 0.5}, {0.7, 1.0, 1.0})},
          {"ETH", assembly::sphere_region({0.5, 0.5, 0.5}, 6.0)}},
         2 * 38 + 40 * 3 + 10 * 5 + 6 * 8,
         "Region of W (z from 0.00 to 0.50): 40 molecule(s), "},
        {"{density: 0.6, packing: grow, seed: 8}", R"(
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 8, n_chains: 6}, region: {slab: {axis: z, from: 0.0, to: 0.55}}}
  - {name: W, role: molecule, input: {smiles: O}, count: 60, region: {slab: {axis: z, from: 0.55, to: 1.0}}}
)",
         {{"PE", assembly::slab_region(2, 0.0, 0.55)}, {"W", assembly::slab_region(2, 0.55, 1.0)}},
         6 * 50 + 60 * 3,
         "Region of PE (z from 0.00 to 0.55): 6 chain(s), "},
        {"{density: 0.6, cell_shape: [20, 20, 20], packing: grow, seed: 8}", R"(
  - {name: PE, role: polymer, input: {smiles: "*CC*"}, polymer_params: {degree: 5, n_chains: 3}, region: {sphere: {center: [0.9, 0.1, 0.5], radius: 8}}}
  - {name: W, role: molecule, input: {smiles: O}, count: 20, region: {sphere: {center: [0.9, 0.1, 0.5], radius: 8}}}
)",
         {{"PE", assembly::sphere_region({0.9, 0.1, 0.5}, 8.0)}, {"W", assembly::sphere_region({0.9, 0.1, 0.5}, 8.0)}},
         3 * 32 + 20 * 3,
         "Region of PE, W (sphere of 8.0 A about (0.90, 0.10, 0.50)): 3 chain(s) and 20 molecule(s), "},
    };
    for (const Case& c : cases) {
        const Built b = build_recipe(std::string("system: ") + c.system + "\ncomponents:" + c.components);
        ASSERT_EQ(b.error, "") << c.components;
        const System& s = b.system;
        ASSERT_EQ(s.atoms.size(), c.atoms);
        for (const auto& [name, region] : c.regions) EXPECT_GT(expect_inside(s, name, region), 0u) << name;
        EXPECT_NE(b.output.find(c.report), std::string::npos) << b.output;
        for (const Bond& bond : s.bonds) {
            EXPECT_GT(separation(s, bond.i, bond.j), 0.9);
            EXPECT_LT(separation(s, bond.i, bond.j), 1.8);
        }
    }
}

TEST(GrowPacking, RegionsThatCannotWorkAreRefused) {
    // Left open after the region key: each case that uses it adds the region's map and the brace
    // that closes the component.
    const std::string water = "  - {name: W, role: molecule, input: {smiles: O}, count: 30, region: ";
    struct Case {
        std::string yaml;
        const char* message;
    };
    // The cases fail for different reasons: the packing, the radius limit (half of the narrowest
    // 20 A is 10 A), the volume (30 x 17.35 is about 521 A^3 against 400) and finally the shape,
    // where the volume suffices but the molecule is too long.
    const Case cases[] = {
        {"system: {density: 0.5}\ncomponents:\n" + water + "{slab: {axis: z, from: 0, to: 0.5}}}\n",
         "Component 'W': a region needs `packing: grow`"},
        {"system: {density: 1.0, cell_shape: [20, 20, 30], packing: grow}\ncomponents:\n" + water +
             "{sphere: {center: [0.5, 0.5, 0.5], radius: 10.5}}}\n",
         "Component 'W': a sphere of radius 10.5 A does not fit in the cell: the radius may be at most half the "
         "cell's narrowest width (10.00 A)"},
        // 30 waters of their own need 30 x 17.35 A^3; the slab holds 20 x 20 x 1 A^3.
        {"system: {density: 1.0, cell_shape: [20, 20, 20], packing: grow}\ncomponents:\n" + water +
             "{slab: {axis: z, from: 0, to: 0.05}}}\n",
         "The molecules of W need 521 A^3 of their own (van der Waals volume) but their region (z from 0.00 to "
         "0.05) holds 400 A^3"},
        // Octane is over 10 A long with its hydrogens: no orientation keeps it inside a sphere 8 A
        // across, whose volume (268 A^3) still exceeds its own (147 A^3).
        {"system: {density: 1.0, cell_shape: [30, 30, 30], packing: grow}\ncomponents:\n"
         "  - {name: OCT, role: molecule, input: {smiles: CCCCCCCC}, count: 1, region: {sphere: {center: [0.5, 0.5, "
         "0.5], radius: 4}}}\n",
         "Could not fit molecule 1 (OCT) inside its region (sphere of 4.0 A about (0.50, 0.50, 0.50)): no trial kept "
         "every atom inside; widen the region"},
    };
    for (const Case& c : cases) {
        const Built b = build_recipe(c.yaml);
        // rfind with start 0 gives 0 only if the error begins with the message, so text may follow
        // it. An empty error, from a recipe that built, gives npos and fails.
        EXPECT_EQ(b.error.rfind(c.message, 0), 0u) << b.error << " -- expected: " << c.message;
    }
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
    // Neighbour lists restricted to carbon. The number of entries then tells the carbons of
    // polypropylene apart: 3 for a CH inside the chain, 2 for a CH2 between two CH, 1 for a
    // methyl.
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
            // Drops the CH of the first copy, whose capped head carbon also looks like a methyl
            // and leaves one backbone neighbour. The CH of the last copy has two carbon neighbours
            // and was skipped above, so 10 copies give 10 - 2 = 8 signs.
            if (backbone.size() != 2) continue;
            // Copies are numbered along the chain, so sorting by index puts the previous carbon
            // first and the next one second. The order matters: swapping the two inverts the cross
            // product and with it the sign.
            std::sort(backbone.begin(), backbone.end());
            // Vector from the stereocentre to a neighbour by minimum image; a neighbour stored on
            // the opposite side of the cell would otherwise point the wrong way and could flip the
            // sign.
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
        // The product of two successive signs is negative only when they differ, so equal
        // handedness fails, and so does a flat centre with a value of 0.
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
    // Each call makes its own Builder, so nothing carries over between the runs except the recipe
    // and its seed.
    const Built first = build_recipe(yaml), second = build_recipe(yaml);
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(first.system.atoms.size(), second.system.atoms.size());
    for (std::size_t i = 0; i < first.system.atoms.size(); ++i) {
        // Exact equality without a tolerance: the runs have to draw the same random numbers in the
        // same order and do the same arithmetic. An added or reordered draw that is itself
        // repeatable still passes.
        EXPECT_EQ(first.system.atoms[i].position, second.system.atoms[i].position) << i;
        EXPECT_EQ(first.system.atoms[i].charge, second.system.atoms[i].charge) << i;
    }
    // Replaces the first 42 in the text, which has to stay the seed's; a count or density
    // containing 42 placed before it would be changed instead.
    const Built other = build_recipe(std::string(yaml).replace(yaml.find("42"), 2, "43"));
    EXPECT_NE(first.system.atoms[0].position, other.system.atoms[0].position);
}

TEST(GrowPacking, RecipeKeysAndRefusals) {
    const auto parsed = assembly::parse_recipe("system: {density: 1, packing: grow, seed: 5}\ncomponents: []\n");
    EXPECT_EQ(parsed.system.packing, assembly::Packing::Grow);
    EXPECT_EQ(parsed.system.seed, 5u);
    // Omitted keys stay empty and are not filled with a default at parsing, so later code can tell
    // a missing seed from one that was given.
    const auto plain = assembly::parse_recipe("system: {density: 1}\ncomponents: []\n");
    EXPECT_FALSE(plain.system.packing.has_value());
    EXPECT_FALSE(plain.system.seed.has_value());
    // Names are case sensitive and limited to known packings; a seed must be a whole number that
    // is not negative. The refusal has to come from the parser itself, before a Builder exists.
    for (const char* bad : {"packing: Grow", "packing: random", "seed: -1", "seed: 1.5"}) {
        EXPECT_THROW(assembly::parse_recipe(std::string("system: {density: 1, ") + bad + "}\ncomponents: []\n"), Error)
            << bad;
    }

    struct Case {
        const char* yaml;
        const char* message;
    };
    // The second case gives no cell_shape, so density sets the volume: 400 waters of 18.015 g/mol
    // at 4 g/cm^3 take about 2991 A^3, less than their own 400 x 17.35 = 6940 A^3. The third has
    // ample volume, but its 4 A side is narrower than the molecule.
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
    // Crowding is reported in the output and is not an error, so the build has to succeed here.
    // The built cell itself is not held to the 2.0 A limit; that is asked of the relaxed copy
    // below.
    ASSERT_EQ(b.error, "");
    EXPECT_NE(b.output.find("molecule(s) found no free place and went in at their least crowded trial"),
              std::string::npos)
        << b.output;
    ASSERT_EQ(b.system.atoms.size(), 1200u);
    // The build result is const and the minimiser works on the system it is given, so it gets a
    // copy.
    System relaxed = b.system;
    // Keeps the minimiser's printing out of the test log; the captured text is thrown away.
    testing::internal::CaptureStdout();
    forcefield::minimize(relaxed, forcefield::build_command_relaxation());
    testing::internal::GetCapturedStdout();
    const ContactSummary contacts = nonbonded_contacts(relaxed, true, 2.0, 4.0);
    EXPECT_EQ(contacts.below, 0u) << contacts.distance;
}

}  // namespace

TEST(GrowPacking, CopolymersInBothPackings) {
    // STY3 MMA3: styrene C8H8 (16 atoms) and methyl methacrylate C5H8O2 (15) per copy, two end
    // hydrogens: 95 atoms a chain, 39 C, 6 O, 50 H; the styrene residue holds 3 x 16 + 1.
    for (const char* packing : {"grid", "grow"}) {
        // The raw string opens with the brace that closes the system map, right after the packing
        // name.
        const Built b = build_recipe(std::string("system: {density: 0.6, seed: 3, packing: ") + packing + R"(}
components:
  - name: PSPMMA
    role: polymer
    input: {monomers: {STY: "*CC(c1ccccc1)*", MMA: "*CC(C)(C(=O)OC)*"}}
    polymer_params: {sequence: "STY3 MMA3", n_chains: 3, tacticity: atactic}
)");
        ASSERT_EQ(b.error, "") << packing;
        const System& s = b.system;
        ASSERT_EQ(s.atoms.size(), 3u * 95u) << packing;
        const auto d = bond_counts(s);
        for (std::size_t chain = 0; chain < 3; ++chain) {
            std::map<std::string, int> per_residue, per_element;
            for (std::size_t a = 95 * chain; a < 95 * (chain + 1); ++a) {
                EXPECT_EQ(s.atoms[a].res_id, chain + 1);
                ++per_residue[s.atoms[a].res_name];
                ++per_element[s.atoms[a].element];
                // Measured from the chain's first atom: a count of 0 or more for the other 94
                // shows that the bonds across the STY-MMA junction were made as well as those
                // within each block.
                EXPECT_EQ(d[95 * chain][a] >= 0, true) << "chain " << chain << " is one molecule";
            }
            // Whole maps are compared, so an unexpected residue name or element fails as well as a
            // wrong count. Each residue has one extra hydrogen from its end of the chain: 3 x 16 +
            // 1 = 49 and 3 x 15 + 1 = 46.
            EXPECT_EQ(per_residue, (std::map<std::string, int>{{"STY", 49}, {"MMA", 46}})) << packing;
            EXPECT_EQ(per_element, (std::map<std::string, int>{{"C", 39}, {"O", 6}, {"H", 50}})) << packing;
        }
        // Bonds and valences stay sane across the junctions.
        std::vector<int> partners(s.atoms.size(), 0);
        for (const Bond& bond : s.bonds) {
            ++partners[bond.i];
            ++partners[bond.j];
            EXPECT_GT(separation(s, bond.i, bond.j), 0.9) << packing;
            EXPECT_LT(separation(s, bond.i, bond.j), 1.8) << packing;
        }
        for (std::size_t a = 0; a < s.atoms.size(); ++a) {
            // Counts bonded partners and not bond orders, so a carbonyl or ring carbon has 3. Five
            // would mean that a junction kept a hydrogen it should have lost.
            if (s.atoms[a].element == "C") EXPECT_LE(partners[a], 4) << packing;
        }
        // In this test the contact limit is asked of grown cells alone; the grid cells are checked
        // for composition and bonds.
        if (std::string(packing) == "grow") {
            double closest = 1e9;
            for (std::size_t i = 0; i < s.atoms.size(); ++i) {
                for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
                    if (s.atoms[i].element == "H" || s.atoms[j].element == "H" || (d[i][j] >= 0 && d[i][j] <= 3)) continue;
                    closest = std::min(closest, separation(s, i, j));
                }
            }
            EXPECT_GE(closest, 2.0);
        }
    }
}

TEST(GrowPacking, RandomCopolymerReportsItsComposition) {
    const Built b = build_recipe(R"(
system: {density: 0.5, seed: 5, packing: grow}
components:
  - name: SBR
    role: polymer
    input: {monomers: {STY: "*CC(c1ccccc1)*", BUT: "*CC=CC*"}}
    polymer_params: {random: {STY: 0.3, BUT: 0.7}, degree: 10, n_chains: 4}
)");
    ASSERT_EQ(b.error, "");
    // Styrene copies hold 8 carbons, butadiene copies 4: the copies counted from the cell.
    int sty_carbons = 0, but_carbons = 0;
    for (const Atom& a : b.system.atoms) {
        if (a.element != "C") continue;
        sty_carbons += a.res_name == "STY";
        but_carbons += a.res_name == "BUT";
    }
    // Whole copies from carbon counts. The remainder check guards the styrene division, and the
    // sum has to reach 4 chains x 10 copies = 40.
    const int sty = sty_carbons / 8, but = but_carbons / 4;
    EXPECT_EQ(sty_carbons % 8, 0);
    EXPECT_EQ(sty + but, 40);
    // The draw is random, so the exact split is not fixed; both monomers merely have to occur.
    EXPECT_GT(sty, 0);
    EXPECT_GT(but, 0);
    // The report must give the copies really placed and not the requested fractions. One copy of
    // 40 is 2.5 %, so 12 styrene copies would read 30.0% beside 28 butadiene copies at 70.0%.
    EXPECT_NE(b.output.find(fmt::format("Composition of SBR (random): STY {} ({:.1f}%), BUT {} ({:.1f}%)\n", sty,
                                        2.5 * sty, but, 2.5 * but)),
              std::string::npos)
        << b.output;
}

TEST(GrowPacking, CopolymerRefusals) {
    // Fills a two-chain copolymer recipe with a monomer map and further chain settings; the text
    // passed as params goes inside polymer_params, after n_chains.
    const auto component = [](const std::string& monomers, const std::string& params) {
        return "system: {density: 0.5, packing: grow}\ncomponents:\n  - {name: CP, role: polymer, input: {monomers: " +
               monomers + "}, polymer_params: {n_chains: 2, " + params + "}}\n";
    };
    const std::string sm = R"j({S: "*CC(c1ccccc1)*", M: "*CC(C)(C(=O)OC)*"})j";
    struct Case {
        std::string yaml;
        std::string error;
    };
    // The raw strings use the delimiter j because a SMILES that ends in a bracket just before its
    // closing quote would end a plain raw string early. Lengths follow from the sequence: S2 M2 is
    // 4 monomers, so degree 5 contradicts it.
    const Case cases[] = {
        {component(R"j({S: "*CC(c1ccccc1)", M: "*CC*"})j", "sequence: S2 M2"),
         "Component 'CP', monomer 'S': A polymer monomer needs exactly two attachment points (head and tail); this "
         "one has 1"},
        {component(R"j({S: "*CC*", M: "*C(*)C*"})j", "alternating: [S, M], degree: 4"),
         "Component 'CP', monomer 'M': A polymer monomer needs exactly two attachment points (head and tail); this "
         "one has 3"},
        {component(sm, "sequence: S2 X2"), "Component 'CP': unknown monomer `X` in the sequence (the monomers are S, M)"},
        // Keys are checked before any template is made: the broken SMILES of S is never read.
        {component(R"j({S: "*CC(*", M: "*CC*"})j", "sequence: S2 X2"),
         "Component 'CP': unknown monomer `X` in the sequence (the monomers are S, M)"},
        {component(sm, "sequence: [S, M, Q]"),
         "Component 'CP': unknown monomer `Q` in the sequence (the monomers are S, M)"},
        {component(sm, "random: {S: 0.5, M: 0.4}, degree: 5"),
         "Component 'CP': the fractions in random add up to 0.9; they must add up to 1"},
        {component(sm, "sequence: S2 M2, degree: 5"), "Component 'CP': degree is 5 but the sequence has 4 monomers"},
        {component(sm, "sequence: [S, M, M], degree: 2"), "Component 'CP': degree is 2 but the sequence has 3 monomers"},
        {component(sm, "sequence: S2 M2, length_distribution: [4, 5]"),
         "Component 'CP': a sequence sets the length of every chain; length_distribution works with alternating or "
         "random"},
    };
    // Full equality, so the component and, where given, the monomer named in the message are
    // checked too. As build_recipe records only what is thrown after parsing, these refusals have
    // to come from the builder's steps.
    for (const Case& c : cases) EXPECT_EQ(build_recipe(c.yaml).error, c.error) << c.yaml;
}
