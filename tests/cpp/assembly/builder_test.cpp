/*
 * Runs Builder on small recipes of waters and polyethylene chains and checks the cell it sizes,
 * the atoms, bonds and residues it places, and the messages of builds it refuses. A test fills a
 * recipe, registers a template under the name of each component it expects to build, calls build
 * and then reads the system. A successful build that sized its cell from the density also writes
 * that cell back into the recipe, so a second build on the same Builder starts from a given cell.
 * Several tests rest on that carried state, and others use a fresh Builder for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <Eigen/LU>
#include <fmt/format.h>

#include "../io/temp_file.hpp"
#include "water_fixture.hpp"
#include "zolt/assembly/builder.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

using namespace zolt;
using zolt::test::make_atom;
using zolt::test::water;
using assembly::Builder;
using assembly::ComponentConfig;
using assembly::ComponentRole;
using assembly::Packing;
using assembly::Recipe;

namespace {

ComponentConfig molecule(const std::string& name, std::optional<std::uint64_t> count) {
    ComponentConfig c;
    c.name = name;
    c.role = ComponentRole::Molecule;
    c.count = count;
    return c;
}

// '*CC*' grows through its carbons; the two R atoms leave where monomers join.
ComponentConfig polyethylene(const std::string& name, std::uint64_t degree, std::uint64_t n_chains) {
    ComponentConfig c;
    c.name = name;
    c.role = ComponentRole::Polymer;
    construct::PolymerParams p;
    // The atoms of '*CC*' count from 0 in the order written: R is 0, the carbons are 1 and 2, and
    // the second R is 3. Head and tail are thus the two carbons, and each one's leaving atom is
    // the R bonded to it.
    p.head_index = 1;
    p.tail_index = 2;
    p.head_leaving_index = 0;
    p.tail_leaving_index = 3;
    p.degree = degree;
    p.n_chains = n_chains;
    c.polymer_params = p;
    return c;
}

// Clears all four indices so that the builder has to find the attachment points in the template
// itself, which is where monomers with one or three of them are refused. The component must
// already have polymer_params.
ComponentConfig without_indices(ComponentConfig c) {
    c.polymer_params->head_index.reset();
    c.polymer_params->tail_index.reset();
    c.polymer_params->head_leaving_index.reset();
    c.polymer_params->tail_leaving_index.reset();
    return c;
}

// An empty shape leaves the cell to be sized from the density and the masses; a given shape takes
// precedence over the density.
Recipe recipe(double density, std::optional<std::array<double, 3>> shape, std::vector<ComponentConfig> components) {
    Recipe r;
    r.system.density = density;
    r.system.cell_shape = shape;
    r.components = std::move(components);
    return r;
}

// Builds quietly (the builder and placement print progress), keeping what it printed in
// `printed` when given; returns the error message or "".
std::string build(Builder& b, std::string* printed = nullptr) {
    // The capture surrounds the try block, so it is ended after a failed build too; gtest allows
    // one capture of stdout at a time, and one left open would break the next build.
    testing::internal::CaptureStdout();
    std::string message;
    try {
        b.build();
    } catch (const Error& e) {
        message = e.what();
    }
    const std::string output = testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = output;
    return message;
}

// The diagonal holds the edge lengths only while the cell is diagonal, which CellEdges checks
// separately.
Eigen::Vector3d edges_of(const System& s) { return s.cell.diagonal(); }

// Works in fractions of the cell: rounding takes off whole periods, so a difference of 0.9 becomes
// -0.1 and a pair split by a periodic face still gets its short distance. For the box-shaped cells
// used here this is the nearest image.
double minimum_image_distance(const System& s, std::size_t i, std::size_t j) {
    Eigen::Vector3d f = s.inv_cell * (s.atoms[i].position - s.atoms[j].position);
    for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
    return (s.cell * f).norm();
}

TEST(Builder, FailureMessages) {
    const std::array<double, 3> cube{30, 30, 30};
    MoleculeTemplate broken = water();
    // Index 8 lies beyond the three atoms of a water. The message counts from 1, so this third
    // bond is reported as bond 3 between atoms 1 and 9.
    broken.bonds.push_back({0, 8, 1.0});
    struct Case {
        const char* what;
        std::optional<Recipe> recipe;
        std::map<std::string, MoleculeTemplate> templates;
        const char* message;
    };
    // The same gap gives two messages depending on where it is met. Sizing the cell by density
    // weighs the components first and names the one at fault, as in "No template for X"; with a
    // given cell, or density 0, nothing is weighed and the short "No template" or "No params"
    // comes from the later step.
    const Case cases[] = {
        {"no recipe", std::nullopt, {{"W", water()}}, "No recipe"},
        {"density sizing, no templates at all", recipe(1.0, std::nullopt, {molecule("W", 2)}), {}, "No template for W"},
        {"density sizing, second component missing",
         recipe(1.0, std::nullopt, {molecule("W", 2), molecule("X", 1)}), {{"W", water()}}, "No template for X"},
        {"density sizing, polymer without params",
         recipe(1.0, std::nullopt, {molecule("W", 2), [] { auto c = molecule("PE", 1); c.role = ComponentRole::Polymer; return c; }()}),
         {{"W", water()}, {"PE", water()}}, "No polymer params for PE"},
        {"given cell, template missing", recipe(1.0, cube, {molecule("W", 2)}), {{"V", water()}}, "No template"},
        {"density 0, template missing", recipe(0.0, std::nullopt, {molecule("W", 2)}), {}, "No template"},
        {"given cell, polymer without params",
         recipe(1.0, cube, {[] { auto c = molecule("PE", 1); c.role = ComponentRole::Polymer; return c; }()}),
         {{"PE", water()}}, "No params"},
        {"inserted template with a bond beyond its atoms", recipe(1.0, cube, {molecule("W", 2)}), {{"W", broken}},
         "Bond 3 joins atoms 1 and 9, but the structure has 3 atoms"},
        {"polymer of no chains", recipe(0.9, std::nullopt, {polyethylene("PE", 4, 0)}),
         {{"PE", construct::parse_smiles("*CC*")}},
         "Component 'PE' asks for 0 chains: give n_chains of at least 1 or leave the component out"},
        {"monomer with one attachment point", recipe(0.9, cube, {without_indices(polyethylene("PE", 4, 1))}),
         {{"PE", construct::parse_smiles("*CC")}},
         "Component 'PE': A polymer monomer needs exactly two attachment points (head and tail); this one has 1"},
        {"monomer with three attachment points", recipe(0.9, cube, {without_indices(polyethylene("PE", 4, 1))}),
         {{"PE", construct::parse_smiles("*CC(*)C*")}},
         "Component 'PE': A polymer monomer needs exactly two attachment points (head and tail); this one has 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Builder b;
        b.recipe = c.recipe;
        b.templates = c.templates;
        EXPECT_EQ(build(b), c.message);
        // A refused build leaves no partial system behind.
        EXPECT_FALSE(b.system.has_value());
    }
}

TEST(Builder, FailedBuildKeepsTheEarlierSystemAndRecipe) {
    Builder b(recipe(1.0, std::nullopt, {molecule("W", 5)}));
    b.insert_template("W", water());
    ASSERT_EQ(build(b), "");
    // The first build stored the cell it computed in the recipe. This copy is what the recipe must
    // still hold after the failure.
    const std::array<double, 3> first = *b.recipe->system.cell_shape;
    b.recipe->components.push_back(molecule("X", 1));
    EXPECT_EQ(build(b), "No template");  // the cell is given now, so the short message
    ASSERT_TRUE(b.system.has_value());
    // 5 waters of 3 atoms: the system of the first build, untouched by the second.
    EXPECT_EQ(b.system->atoms.size(), 15u);
    EXPECT_EQ(*b.recipe->system.cell_shape, first);
}

TEST(Builder, LoadTemplateFileChoosesTheReaderByExactExtension) {
    struct Refused {
        const char* path;
        const char* extension;
    };
    // A dot in a folder name or at the start of a file name does not begin an extension, so those
    // cases report an empty one. The case is kept as written, and "MOL2" does not count as "mol2".
    // The error concerns the format and not a file that cannot be opened, so the extension is
    // judged before anything is read.
    for (const Refused& r : {Refused{"ethyl.MOL2", "MOL2"}, Refused{"ethyl.Mol", "Mol"}, Refused{"ethyl.pdb", "pdb"},
                             Refused{"ethyl", ""}, Refused{"folder.mol2/ethyl", ""}, Refused{"dir/.mol2", ""}}) {
        SCOPED_TRACE(r.path);
        Builder b;
        try {
            b.load_template_file("E", r.path);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      fmt::format("Unsupported template format: {}. Only .mol2 and .mol are supported.", r.extension));
        }
        EXPECT_TRUE(b.templates.empty());
    }

    struct Accepted {
        const char* file;
        // The formulas give the atoms: 4 + 8 + 2 = 14, 4 + 4 + 1 = 9 and, for methanol CH4O, 6. A
        // molecule without rings has one bond fewer than atoms, hence 13 and 5; the ring of furan
        // adds one, hence 9.
        std::size_t atoms, bonds;
        const char* first_element;
    };
    // ethyl acetate C4H8O2; furan C4H4O; the first record of the SD file is methanol.
    for (const Accepted& a : {Accepted{"ethyl_acetate.mol2", 14, 13, "C"}, Accepted{"furan.mol", 9, 9, "C"},
                              Accepted{"two_records.sdf", 6, 5, "C"}}) {
        SCOPED_TRACE(a.file);
        Builder b;
        b.load_template_file("E", test::data_file(a.file));
        // Must stop the test here if the name is absent, because operator[] below would insert an
        // empty template under it.
        ASSERT_EQ(b.templates.count("E"), 1u);
        EXPECT_EQ(b.templates["E"].atoms.size(), a.atoms);
        EXPECT_EQ(b.templates["E"].bonds.size(), a.bonds);
        EXPECT_EQ(b.templates["E"].atoms[0].element, a.first_element);
    }
}

TEST(Builder, LoadTemplateFilePassesReadAndReaderErrorsOn) {
    const std::string missing = std::string(ZOLT_TEST_DATA) + "/no_such_file.mol2";
    std::string expected;
    try {
        // The expected text is taken from the file reader itself, so the test does not depend on
        // its wording and shows that the builder passes the message on unchanged.
        util::read_text_file(missing);
    } catch (const Error& e) {
        expected = e.what();
    }
    // Guards the comparison below: an empty text would mean that reading the missing file raised
    // no Error.
    ASSERT_FALSE(expected.empty());
    Builder b;
    try {
        b.load_template_file("E", missing);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }

    // The bond joins atoms 1 and 2, but the file holds a single atom. The template must not be
    // registered after the throw.
    const test::TempFile bad("@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 1\n", ".mol2");
    EXPECT_THROW(b.load_template_file("E", bad.path()), Error);
    EXPECT_TRUE(b.templates.empty());
}

TEST(Builder, CellEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Water weighs 15.999 + 2 x 1.008 = 18.015 amu, so 1000 of them at 1.0 g/cm^3 fill
    // 18015 / 0.602214076 = 29914.6 Å^3, a cube of edge 31.0428 Å.
    struct Case {
        const char* what;
        double density;
        std::optional<std::array<double, 3>> shape;
        std::uint64_t count;
        Eigen::Vector3d edges;
        // What the recipe must hold after the build: the computed or given edges, or nothing when
        // the default cube was used.
        std::optional<std::array<double, 3>> shape_after;
    };
    // With density 0 and no shape the cell is a cube of 20 Å and the recipe stays without one. A
    // count of 0 weighs nothing, so sizing by density gives edges of 0, which are written back
    // like other computed edges.
    const Case cases[] = {
        {"1000 waters at 1.0", 1.0, std::nullopt, 1000, Eigen::Vector3d::Constant(31.0428),
         std::array<double, 3>{31.0428, 31.0428, 31.0428}},
        {"given shape wins over density", 1.0, std::array<double, 3>{30, 32, 34}, 10, {30, 32, 34},
         std::array<double, 3>{30, 32, 34}},
        {"density 0", 0.0, std::nullopt, 10, Eigen::Vector3d::Constant(20), std::nullopt},
        {"nothing to weigh", 1.0, std::nullopt, 0, Eigen::Vector3d::Zero(), std::array<double, 3>{0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Builder b(recipe(c.density, c.shape, {molecule("W", c.count)}));
        b.insert_template("W", water());
        ASSERT_EQ(build(b), "");
        // The tolerance matches the expected edges, which are rounded to four decimals.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(edges_of(*b.system)[k], c.edges[k], 1e-4);
        EXPECT_TRUE(b.system->cell.isDiagonal());
        ASSERT_EQ(b.recipe->system.cell_shape.has_value(), c.shape_after.has_value());
        // The loop does not run when no shape is expected, which keeps both optionals from being
        // read while empty.
        for (int k = 0; k < 3 && c.shape_after; ++k) EXPECT_NEAR((*b.recipe->system.cell_shape)[k], (*c.shape_after)[k], 1e-4);
        EXPECT_EQ(b.system->atoms.size(), 3 * c.count);
    }
    // A density or cell edge no cell can have is refused, not replaced by the default cube.
    const struct { double density; std::optional<std::array<double, 3>> shape; const char* message; } refused[] = {
        {-1.0, std::nullopt, "Target density must be a positive number of g/cm^3 (got -1)"},
        {nan, std::nullopt, "Target density must be a positive number of g/cm^3 (got nan)"},
        {0.0, std::array<double, 3>{30, 0, 30},
         "The cell shape 30 0 30 holds an edge that is not a positive number of Å up to 1e+08 Å (got 0)"},
        {0.0, std::array<double, 3>{30, nan, 30},
         "The cell shape 30 nan 30 holds an edge that is not a positive number of Å up to 1e+08 Å (got nan)"},
    };
    // The last two cases show that density 0 does not lead to the default cube once a shape is
    // given: its edges are checked, and the message names the first bad one. NaN is refused like
    // 0, for density and edge alike.
    for (const auto& c : refused) {
        Builder b(recipe(c.density, c.shape, {molecule("W", 2)}));
        b.insert_template("W", water());
        EXPECT_EQ(build(b), c.message);
    }
}

TEST(Builder, SecondBuildKeepsTheFirstCell) {
    Builder b(recipe(1.0, std::nullopt, {molecule("W", 100)}));
    b.insert_template("W", water());
    ASSERT_EQ(build(b), "");
    const Eigen::Vector3d first = edges_of(*b.system);
    // 100 waters weigh 1801.5 amu and fill 1801.5 / 0.602214076 = 2991.5 Å^3, an edge of about
    // 14.41 Å.
    EXPECT_NEAR(first.x(), std::cbrt(1801.5 / 0.602214076), 1e-9);
    MoleculeTemplate heavier = water();  // twice the mass would need a cell 2^(1/3) times wider
    heavier.atoms.push_back(make_atom("O", 0, 0, 1.4));
    heavier.bonds.push_back({0, 3, 1.0});
    // Inserting under a name already in use replaces the template.
    b.insert_template("W", heavier);
    ASSERT_EQ(build(b), "");
    // Compared exactly, since the stored cell is taken over and not computed again. The 400 atoms,
    // 100 molecules of 4, show that the new template was used all the same.
    EXPECT_EQ(edges_of(*b.system), first);
    EXPECT_EQ(b.system->atoms.size(), 400u);
}

TEST(Builder, PolymerComponentsGiveIdenticalConsecutiveChains) {
    // The empty W sits between the two filled components to show that it shifts neither residue
    // numbers nor atom order.
    Builder b(recipe(1.0, std::array<double, 3>{60, 60, 60},
                     {polyethylene("PE", 4, 3), molecule("W", 0), molecule("SOL", 2)}));
    b.insert_template("PE", construct::parse_smiles("*CC*"));
    b.insert_template("W", water());
    b.insert_template("SOL", water());
    ASSERT_EQ(build(b), "");
    const System& s = *b.system;
    // Four CH2CH2 units with the two end R atoms turned into hydrogens: C8H18, 26 atoms, 25 bonds.
    constexpr std::size_t n = 26;
    // 3 x 26 + 2 x 3 = 84 atoms. The loops below index by this layout, so a wrong count has to end
    // the test.
    ASSERT_EQ(s.atoms.size(), 3 * n + 2 * 3);
    EXPECT_EQ(s.bonds.size(), 3 * 25u + 2 * 2u);
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        // Residues count from 1 and go on across components: atoms 0 to 25 are residue 1, atom 78
        // opens residue 4 and atom 81 residue 5. The residue name is that of the component.
        EXPECT_EQ(s.atoms[i].res_id, i < 3 * n ? i / n + 1 : 4 + (i - 3 * n) / 3);  // the empty W adds nothing
        EXPECT_EQ(s.atoms[i].res_name, i < 3 * n ? "PE" : "SOL");
    }
    int carbons = 0;
    for (std::size_t i = 0; i < n; ++i) carbons += s.atoms[i].element == "C";
    // Two carbons from each of the four units; the R atoms at the ends became hydrogens and add
    // none.
    EXPECT_EQ(carbons, 8);
    // Same shape: every internal distance of chains 2 and 3 equals that of chain 1.
    for (std::size_t chain = 1; chain < 3; ++chain) {
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(s.atoms[chain * n + i].element, s.atoms[i].element);
            for (std::size_t j = i + 1; j < n; ++j) {
                // Distances do not change when a chain is moved or turned, so equal ones show the
                // same shape wherever the chains were placed. The minimum image is needed for a
                // chain that crosses a face, and it is the true distance because the chain is much
                // shorter than half the 60 Å edge.
                EXPECT_NEAR(minimum_image_distance(s, chain * n + i, chain * n + j), minimum_image_distance(s, i, j), 1e-9);
            }
        }
    }
}

TEST(Builder, ListedChainLengthsOnBothPackings) {
    // *CC* chains of n units are C(2n)H(4n+2): 6n + 2 atoms and 6n + 1 bonds. Degrees 3, 8, 5
    // give 20, 50 and 32 atoms, in that order, whichever way the cell is filled; the density
    // sizes the cell from all three masses.
    for (const Packing packing : {Packing::Grid, Packing::Grow}) {
        SCOPED_TRACE(display_name(packing));
        ComponentConfig pe = polyethylene("PE", 1, 3);
        // The listed lengths take the place of the degree 1 passed above; the list has one entry
        // for each of the three chains.
        pe.polymer_params->lengths = construct::LengthDistribution{construct::LengthKind::Listed, 0.0, 1.0, {3, 8, 5}};
        Builder b(recipe(0.3, std::nullopt, {pe}));
        b.recipe->system.packing = packing;
        b.insert_template("PE", construct::parse_smiles("*CC*"));
        testing::internal::CaptureStdout();
        b.build();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Chain lengths of PE: 3 chain(s) of 3 to 8 monomers; Mn = "), std::string::npos)
            << printed;
        const System& s = *b.system;
        // 20 + 50 + 32 = 102 atoms, and 19 + 49 + 31 = 99 bonds.
        ASSERT_EQ(s.atoms.size(), 102u);
        EXPECT_EQ(s.bonds.size(), 99u);
        std::vector<std::size_t> per_chain(3, 0);
        // Residue ids start at 1, hence the shift. at() throws on an id outside the three chains,
        // where [] would write past the vector.
        for (const Atom& a : s.atoms) ++per_chain.at(a.res_id - 1);
        EXPECT_EQ(per_chain, (std::vector<std::size_t>{20, 50, 32}));
        double mass = 0.0;
        for (const Atom& a : s.atoms) mass += atomic_mass_of(a.element);
        // Weighs the atoms actually placed and turns the result back into a density. The 32
        // carbons and 70 hydrogens weigh 454.912 amu, so the cell has to hold about 2518 Å^3 for
        // 0.3 g/cm^3.
        EXPECT_NEAR(mass / (s.cell.determinant() * assembly::kDensityToAmuPerCubicAngstrom), 0.3, 1e-9);
    }
}

// Chains drawn from a distribution they cannot follow are built with a warning (the cases of
// chain_lengths_test: Schulz-Zimm of mean 5 and dispersity 1e6 gives chains of one monomer, the
// uniform distribution of mean 10 and dispersity 100 one of Mn near 49); a sound one without.
// Drawn chains are weighed against the memory too: dispersity 1e30 around a mean of 1 passes the
// check of the mean but draws chains of up to 1.7e15 monomers.
TEST(Builder, DrawnChainLengths) {
    using construct::LengthKind;
    struct Case {
        construct::LengthDistribution lengths;
        std::string printed;  // a part of the output, or of the error
        // Whether the warning must appear. It is false for the refused case too, which ends in an
        // error and not in a warning.
        bool warns;
    };
    const Case cases[] = {
        {{LengthKind::SchulzZimm, 5.0, 1e6, {}}, "Warning: chains of PE: the drawn chain lengths miss the "
                                                 "distribution by more than the sampling error: number-average "
                                                 "degree 1.0 (asked 5;", true},
        {{LengthKind::Uniform, 10.0, 100.0, {}}, "Warning: chains of PE: the drawn chain lengths miss", true},
        {{LengthKind::SchulzZimm, 5.0, 1.2, {}}, "Chain lengths of PE: 20 chain(s)", false},
        {{LengthKind::Uniform, 1.0, 1e30, {}}, "of memory, more than the", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        ComponentConfig pe = polyethylene("PE", 1, 20);
        pe.polymer_params->lengths = c.lengths;
        Builder b(recipe(0.3, std::nullopt, {pe}));
        // A fixed seed makes the drawn lengths, and with them the presence of the warning, the
        // same on each run.
        b.recipe->system.seed = 11;
        b.insert_template("PE", construct::parse_smiles("*CC*"));
        std::string printed;
        const std::string error = build(b, &printed);
        // Output and error are joined so that one search serves both the cases that build and the
        // one that is refused.
        printed += error;  // the refusal of the too long chains
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Warning: chains of PE") != std::string::npos, c.warns) << printed;
    }
}

TEST(Builder, PolymerMassSizesTheCell) {
    // Three C8H18 chains weigh 3 x (8 x 12.011 + 18 x 1.008) = 342.696 amu; at 0.5 g/cm^3 they
    // fill 342.696 / (0.5 x 0.602214076) = 1138.13 Å^3, a cube of edge 10.4407 Å.
    Builder b(recipe(0.5, std::nullopt, {polyethylene("PE", 4, 3)}));
    b.insert_template("PE", construct::parse_smiles("*CC*"));
    ASSERT_EQ(build(b), "");
    // The tolerance is fine enough to notice the end hydrogens: without them the chains would
    // weigh 336.648 amu and the edge would be about 10.379 Å.
    EXPECT_NEAR(edges_of(*b.system).x(), 10.4407, 1e-4);
    // 3 chains of 26 atoms, the same ones that were weighed.
    EXPECT_EQ(b.system->atoms.size(), 78u);
}

}  // namespace
