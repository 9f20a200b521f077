/*
 * Pins down how recipe YAML becomes a Recipe: the values read, the fields left unset, the warnings
 * for unknown keys and the wording of errors. Tests on text call parse_recipe() directly, or
 * through cause_of() where the error message is the result to compare. Expected messages carry
 * line and column numbers, so they depend on the exact layout of water() and of the shared `head`
 * and `polymer` prefixes; changing one of those strings shifts the numbers. The RecipeFile tests
 * go through from_yaml() and files in a temporary directory, to check how the path and the cause
 * are joined in a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "zolt/assembly/recipe.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using assembly::ComponentRole;
using construct::Tacticity;
namespace fs = std::filesystem;

namespace {

// Turns a failure into text that tables can compare. The fallback matches no expected message, so
// a text that parses by mistake shows up as a mismatch and the remaining cases still run.
std::string cause_of(const std::string& yaml) {
    try {
        assembly::parse_recipe(yaml);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// One water component after a system line.
std::string water(const std::string& system, const std::string& extra = "") {
    return "system: " + system + "\ncomponents:\n  - {name: W, role: molecule, input: {smiles: O}" + extra + "}\n";
}

TEST(Recipe, ReadsEveryField) {
    // Mixes several spellings of numbers (4.2e1, +4, 0x10) with `comment` keys at different
    // levels. Those keys are not part of the recipe, yet they do not stop the parse.
    const assembly::Recipe r = assembly::parse_recipe(R"(# a mixture
comment: ignored
system:
  density: 0.85
  cell_shape: [40, 41.5, 4.2e1]
  temperature: 300
  comment: x
components:
  - name: PE
    role: polymer
    comment: x
    input: {smiles: "*CC*", format: smi, comment: x}
    polymer_params:
      degree: 20
      n_chains: +4
      head_index: 1
      tail_index: 2
      head_leaving_index: 0
      tail_leaving_index: 3
      tacticity: syndiotactic
      comment: x
  - name: Na
    role: ion
    input: {file: na.mol}
    count: 0x10
  - name: W
    role: molecule
    input:
      smiles: ~
      file: null
    count:
    polymer_params:
)");
    EXPECT_EQ(r.system.density, 0.85);
    // Stops the test before the dereference below if the optional is empty.
    ASSERT_TRUE(r.system.cell_shape.has_value());
    EXPECT_EQ(*r.system.cell_shape, (std::array<double, 3>{40.0, 41.5, 42.0}));
    EXPECT_EQ(r.system.temperature, 300.0);
    ASSERT_EQ(r.components.size(), 3u);

    const auto& pe = r.components[0];
    EXPECT_EQ(pe.name, "PE");
    EXPECT_EQ(pe.role, ComponentRole::Polymer);
    EXPECT_EQ(pe.input.smiles, "*CC*");
    EXPECT_EQ(pe.input.format, "smi");
    EXPECT_FALSE(pe.input.file.has_value());
    EXPECT_FALSE(pe.count.has_value());
    ASSERT_TRUE(pe.polymer_params.has_value());
    const auto& p = *pe.polymer_params;
    EXPECT_EQ(p.degree, 20u);
    EXPECT_EQ(p.n_chains, 4u);
    EXPECT_EQ(p.head_index, 1u);
    EXPECT_EQ(p.tail_index, 2u);
    EXPECT_EQ(p.head_leaving_index, 0u);
    EXPECT_EQ(p.tail_leaving_index, 3u);
    EXPECT_EQ(p.tacticity, Tacticity::Syndiotactic);

    EXPECT_EQ(r.components[1].role, ComponentRole::Ion);
    EXPECT_EQ(r.components[1].input.file, "na.mol");
    // A hexadecimal count is accepted: 0x10 is 16.
    EXPECT_EQ(r.components[1].count, 16u);

    // YAML null, spelled or empty, is absent.
    const auto& w = r.components[2];
    EXPECT_FALSE(w.input.smiles.has_value());
    EXPECT_FALSE(w.input.file.has_value());
    EXPECT_FALSE(w.count.has_value());
    EXPECT_FALSE(w.polymer_params.has_value());
}

// The force field and its options; absent means UFF (and, for GAFF2, AM1-BCC and TIP3P).
TEST(Recipe, ForceFieldChoices) {
    // `fields` follows the density inside the same braces, so it must be empty or start with a
    // comma.
    const auto system_of = [](const char* fields) {
        return assembly::parse_recipe(std::string("system: {density: 1") + fields + "}\ncomponents: []\n").system;
    };
    const assembly::SystemConfig plain = system_of("");
    // The parser leaves these fields unset and does not write the defaults into them, so a reader
    // of the config can tell an absent choice from one spelled out.
    EXPECT_FALSE(plain.force_field || plain.charges || plain.water_model);
    const assembly::SystemConfig gaff2 = system_of(", force_field: gaff2, charges: gasteiger, water_model: spce");
    EXPECT_EQ(gaff2.force_field, assembly::ForceFieldChoice::Gaff2);
    EXPECT_EQ(gaff2.charges, forcefield::ChargeMethod::Gasteiger);
    EXPECT_EQ(gaff2.water_model, forcefield::WaterModel::Spce);
    EXPECT_EQ(system_of(", force_field: uff").force_field, assembly::ForceFieldChoice::Uff);
}

TEST(Recipe, LengthDistributions) {
    // A distribution needs no degree; a list gives one degree per chain.
    const std::string head = "system: {density: 1}\ncomponents: [{name: P, role: polymer, input: {}, polymer_params: ";
    // `head` leaves the component list and the component mapping open, so each continuation gives
    // the whole polymer_params value and then closes with `}]`.
    const auto drawn = assembly::parse_recipe(
        head + "{n_chains: 9, length_distribution: {kind: schulz_zimm, mean_degree: 40, dispersity: 1.5}}}]");
    const auto& lengths = *drawn.components[0].polymer_params->lengths;
    EXPECT_EQ(lengths.kind, construct::LengthKind::SchulzZimm);
    EXPECT_EQ(lengths.mean_degree, 40.0);
    EXPECT_EQ(lengths.dispersity, 1.5);
    const auto flory = assembly::parse_recipe(head + "{n_chains: 2, length_distribution: {kind: flory, mean_degree: 8}}}]");
    // Flory needs only the mean degree, while schulz_zimm without a dispersity is refused in the
    // Errors test.
    EXPECT_EQ(flory.components[0].polymer_params->lengths->kind, construct::LengthKind::Flory);
    const auto listed = assembly::parse_recipe(head + "{n_chains: 3, length_distribution: [4, 9, 2]}}]");
    // The listed degrees keep their order, and their number has to equal n_chains; a list of three
    // for two chains is refused in the Errors test.
    EXPECT_EQ(listed.components[0].polymer_params->lengths->degrees, (std::vector<std::uint64_t>{4, 9, 2}));
}

TEST(Recipe, Regions) {
    const std::string head = "system: {density: 1}\ncomponents: [{name: W, role: molecule, input: {smiles: O}, region: ";
    const auto slab = assembly::parse_recipe(head + "{slab: {axis: y, from: 0.25, to: 0.75}}}]");
    ASSERT_TRUE(slab.components[0].region.has_value());
    // A slab is stored as a low and a high corner in fractions of the cell. Only the named axis is
    // narrowed: for y from 0.25 to 0.75, x and z still run from 0 to 1.
    EXPECT_EQ(slab.components[0].region->low, Eigen::Vector3d(0.0, 0.25, 0.0));
    EXPECT_EQ(slab.components[0].region->high, Eigen::Vector3d(1.0, 0.75, 1.0));
    const auto box = assembly::parse_recipe(head + "{box: {from: [0.1, 0.2, 0.3], to: [0.4, 0.5, 1]}}}]");
    EXPECT_EQ(box.components[0].region->shape, assembly::Region::Shape::Box);
    EXPECT_EQ(box.components[0].region->low, Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(box.components[0].region->high, Eigen::Vector3d(0.4, 0.5, 1.0));
    const auto sphere = assembly::parse_recipe(head + "{sphere: {center: [0.5, 0.25, 1], radius: 7.5}}}]");
    EXPECT_EQ(sphere.components[0].region->shape, assembly::Region::Shape::Sphere);
    EXPECT_EQ(sphere.components[0].region->center, Eigen::Vector3d(0.5, 0.25, 1.0));
    // The radius is a length in Å, unlike the center, which is given in fractions of the cell. A
    // value above 1 is therefore normal here.
    EXPECT_EQ(sphere.components[0].region->radius, 7.5);
    // The slabs break the rule 0 <= from < to <= 1 in turn: reversed, below 0, above 1 and of zero
    // thickness. The first box is flat along z alone, which shows that each axis is checked. The
    // last two texts name no shape and two shapes.
    const std::pair<const char*, const char*> refused[] = {
        {"{slab: {axis: z, from: 0.6, to: 0.5}}", "a slab needs 0 <= from < to <= 1 (got from 0.6, to 0.5)"},
        {"{slab: {axis: z, from: -0.1, to: 0.5}}", "a slab needs 0 <= from < to <= 1 (got from -0.1, to 0.5)"},
        {"{slab: {axis: z, from: 0.5, to: 1.5}}", "a slab needs 0 <= from < to <= 1 (got from 0.5, to 1.5)"},
        {"{slab: {axis: z, from: 0.5, to: 0.5}}", "a slab needs 0 <= from < to <= 1 (got from 0.5, to 0.5)"},
        {"{box: {from: [0, 0, 0.5], to: [1, 1, 0.5]}}",
         "a box needs 0 <= from < to <= 1 along each axis (got from [0, 0, 0.5], to [1, 1, 0.5])"},
        {"{box: {from: [-0.5, 0, 0], to: [0.5, 1, 1]}}",
         "a box needs 0 <= from < to <= 1 along each axis (got from [-0.5, 0, 0], to [0.5, 1, 1])"},
        {"{sphere: {center: [0.5, 1.2, 0.5], radius: 5}}",
         "a sphere's center is given in fractions of the cell, each from 0 to 1 (got [0.5, 1.2, 0.5])"},
        {"{sphere: {center: [0.5, 0.5, 0.5], radius: 0}}", "a sphere needs a radius above 0 A (got 0)"},
        {"{}", "a region takes exactly one of `slab`, `box` or `sphere`"},
        {"{slab: {axis: z, from: 0, to: 0.5}, sphere: {center: [0.5, 0.5, 0.5], radius: 5}}",
         "a region takes exactly one of `slab`, `box` or `sphere`"},
    };
    for (const auto& [region, message] : refused) {
        try {
            assembly::parse_recipe(head + region + "}]");
            // Records the failure and goes on, so one region accepted by mistake does not hide the
            // cases after it.
            ADD_FAILURE() << region;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // Only the refusal of an unknown axis matters here, not its wording.
    EXPECT_THROW(assembly::parse_recipe(head + "{slab: {axis: w, from: 0, to: 1}}}]"), Error);
}

TEST(Recipe, EndGroups) {
    const std::string head = "system: {density: 1}\ncomponents: [{name: P, role: polymer, input: {}, polymer_params: ";
    // The star marking the attachment point may stand on either side of the group; the text is
    // kept as written.
    const auto both = assembly::parse_recipe(head + "{degree: 3, n_chains: 1, end_groups: {head: 'C*', tail: '*O'}}}]");
    EXPECT_EQ(both.components[0].polymer_params->end_groups.head, "C*");
    EXPECT_EQ(both.components[0].polymer_params->end_groups.tail, "*O");
    const auto tail_only = assembly::parse_recipe(head + "{degree: 3, n_chains: 1, end_groups: {tail: '*O'}}}]");
    // Either end may be given alone, and the other then stays unset.
    EXPECT_FALSE(tail_only.components[0].polymer_params->end_groups.head.has_value());
    const auto none = assembly::parse_recipe(head + "{degree: 3, n_chains: 1}}]");
    EXPECT_FALSE(none.components[0].polymer_params->end_groups.tail.has_value());
    std::vector<std::string> warnings;
    // A misspelled key inside end_groups does not fail the parse; it is reported through the
    // optional second argument. The warning names the line, here 2, because `head` puts the
    // component there.
    assembly::parse_recipe(head + "{degree: 3, n_chains: 1, end_groups: {haed: 'C*'}}}]", &warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Warning: unknown key `haed` in end_groups of component P at line 2 (did you mean `head`?)"}));
}

TEST(Recipe, NumberForms) {
    struct Case {
        const char* density;
        double value;
    };
    // The octal form counts in base 8, so 0o17 is 1 * 8 + 7 = 15. A negative density is read as it
    // stands: these cases test the form of a number, not whether it makes sense as a density.
    const Case cases[] = {{"1", 1.0}, {"-2", -2.0}, {"+.5", 0.5}, {"3.", 3.0}, {"1e-1", 0.1}, {"0o17", 15.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(assembly::parse_recipe(water(std::string("{density: ") + c.density + "}")).system.density, c.value)
            << c.density;
    }
    EXPECT_TRUE(std::isinf(assembly::parse_recipe(water("{density: -.inf}")).system.density));
    // NaN differs from everything, itself included, so it needs isnan() where the other cases use
    // equality.
    EXPECT_TRUE(std::isnan(assembly::parse_recipe(water("{density: .NaN}")).system.density));
    // A quoted text is a string, but any scalar serves as a name.
    EXPECT_EQ(assembly::parse_recipe("system: {density: 1}\ncomponents: [{name: 12, role: ion, input: {}}]")
                  .components[0]
                  .name,
              "12");
    // Negative zero equals 0 and passes as an unsigned count, whereas -1 is refused in the Errors
    // test.
    EXPECT_EQ(assembly::parse_recipe(water("{density: 1}", ", count: -0")).components[0].count, 0u);
    // An empty component list and a zero density both pass the parser.
    EXPECT_TRUE(assembly::parse_recipe("system: {density: 0}\ncomponents: []").components.empty());
}

TEST(Recipe, ScalarsThatAreNotNumbers) {
    // Each fails the number grammar of YAML's core schema, so it reads as a string.
    const char* texts[] = {"1_000", "1.2.3", "e5", ".", "+", "-", "0x", "0xg", "0o8", "-0x10", "1e", "1e+", "--1",
                           ".inf5", "+.nan", "..5", "1..", "inf", "0x1.8"};
    // Each text is a near miss: 0o8 has a digit outside base 8, -0x10 puts a sign on a hexadecimal
    // number, 1e+ lacks the exponent's digits, and inf lacks its leading dot. The message has to
    // call the value a string, which shows that it was classified as one and not cut short to a
    // number such as 1.
    for (const char* text : texts) {
        EXPECT_EQ(cause_of(water(std::string("{density: ") + text + "}")),
                  fmt::format("invalid type: string \"{}\", expected a number at line 1, column 19", text));
    }
}

TEST(Recipe, LongNumbersAreReadInOnePass) {
    // A scalar classified by a backtracking pattern overflows the stack long before 30,000 digits.
    const std::string digits(30000, '1');
    // Thirty thousand ones are far above the largest double, about 1.8e308, so the value becomes
    // infinity without an error.
    EXPECT_TRUE(std::isinf(assembly::parse_recipe(water("{density: " + digits + "}")).system.density));
    // The digits approach 1/9, and the result must be the double nearest to it.
    EXPECT_EQ(assembly::parse_recipe(water("{density: 0." + digits + "e0}")).system.density, 0.1111111111111111);
    // One letter at the very end makes the whole scalar a string, so the scan has to reach the
    // last character; the message quotes the text in full.
    EXPECT_EQ(cause_of(water("{density: " + digits + "x}")),
              "invalid type: string \"" + digits + "x\", expected a number at line 1, column 19");
    // For an integer field the same digits are an error, not infinity, since the largest unsigned
    // 64-bit value has only 20 digits.
    EXPECT_EQ(cause_of(water("{density: 1}", ", count: " + digits)),
              "invalid value: integer " + digits + " is too large for an unsigned 64-bit integer at line 3, column 58");
}

TEST(Recipe, UnknownKeysAreReportedWithTheClosestKnownKey) {
    struct Case {
        std::string yaml;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {water("{density: 1}"), {}},
        {"system: {density: 1, packing: grow, seed: 7, temperature: 300}\ncomponents: []\n", {}},
        {"system: {density: 1}\ncomponents:\n  - name: TOL\n    role: molecule\n    input: {smiles: Cc1ccccc1}\n"
         "    cout: 100\n",
         {"Warning: unknown key `cout` in component TOL at line 6 (did you mean `count`?)"}},
        {"system: {density: 1}\ncomponents: [{name: TOL, role: molecule, input: {smile: C}}]\n",
         {"Warning: unknown key `smile` in input of component TOL at line 2 (did you mean `smiles`?)"}},
        {"system: {denisty: 1, density: 1}\ncomponents: []\ncomponent: []\n",
         {"Warning: unknown key `component` in the recipe at line 3 (did you mean `components`?)",
          "Warning: unknown key `denisty` in system at line 1 (did you mean `density`?)"}},
        {"system: {density: 1}\ncomponents:\n  - name: PE\n    role: polymer\n    input: {smiles: '*CC*'}\n"
         "    polymer_params: {degree: 3, n_chains: 1, tacticty: atactic, head_idx: 1, comment: x}\n",
         {"Warning: unknown key `tacticty` in polymer_params of component PE at line 6 (did you mean `tacticity`?)",
          "Warning: unknown key `head_idx` in polymer_params of component PE at line 6 (did you mean `head_index`?)",
          "Warning: unknown key `comment` in polymer_params of component PE at line 6"}},
        // Keys far from every known key, or too short to guess from, get no suggestion.
        {water("{density: 1, x: 1, colour: red}"),
         {"Warning: unknown key `x` in system at line 1", "Warning: unknown key `colour` in system at line 1"}},
    };
    for (const Case& c : cases) {
        // The vector starts with an entry, so the case that expects no warnings also proves that
        // the parser replaces the old contents.
        std::vector<std::string> warnings{"left over"};
        assembly::parse_recipe(c.yaml, &warnings);
        EXPECT_EQ(warnings, c.warnings) << c.yaml;
    }
}

// The equilibrate section is kept as written, in order, for the equilibration command to check;
// a recipe without it has none, and values that are not scalars are refused.
TEST(Recipe, EquilibrateSectionIsKeptAsWritten) {
    std::vector<std::string> warnings;
    const assembly::Recipe r = assembly::parse_recipe(
        water("{density: 1}") + "equilibrate:\n  protocol: melt\n  max_time: 1e3\n  engine: lammps\n", &warnings);
    // Pairs in a vector keep the written order, and values stay text: 1e3 is not turned into 1000.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"protocol", "melt"}, {"max_time", "1e3"}, {"engine", "lammps"}};
    EXPECT_EQ(r.equilibrate, expected);
    // Keys of this section are not checked by the parser, so they raise no warnings either.
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(assembly::parse_recipe(water("{density: 1}")).equilibrate.empty());
    // Any error will do here; the test only asks that a list is refused as a value.
    EXPECT_NE(cause_of(water("{density: 1}") + "equilibrate: {protocol: [melt]}\n"), "(no error)");
    // Keeping the section as text does not permit repeated keys.
    EXPECT_NE(cause_of(water("{density: 1}") + "equilibrate: {max_time: 1, max_time: 2}\n").find("duplicate field"),
              std::string::npos);
}

TEST(Recipe, Copolymers) {
    // Splices the sequence form under test into one fixed copolymer. The monomers are written with
    // S before M, an order the checks below rely on.
    const auto read = [](const std::string& params) {
        return assembly::parse_recipe(
            "system: {density: 1}\ncomponents:\n  - {name: CP, role: polymer, input: {monomers: {S: \"*CC(c1ccccc1)*\", "
            "M: \"*CC(C)C(=O)OC*\"}}, polymer_params: {n_chains: 2, " + params + "}}\n");
    };
    using construct::SequenceForm;
    struct Case {
        std::string params;
        SequenceForm form;
        std::uint64_t degree;
    };
    // Block counts are added up (50 + 50 = 100) and a list counts its entries (3), so neither form
    // needs a degree; one given beside a list is accepted here because it agrees. The alternating
    // and random forms cannot supply a length themselves and take the degree as written.
    const Case cases[] = {
        {"sequence: \"S50 M50\"", SequenceForm::Blocks, 100},
        {"sequence: [S, M, M]", SequenceForm::Listed, 3},
        {"sequence: [S, M, M], degree: 3", SequenceForm::Listed, 3},
        {"alternating: [S, M], degree: 20", SequenceForm::Alternating, 20},
        {"random: {M: 0.25, S: 0.75}, degree: 30", SequenceForm::Random, 30},
    };
    for (const Case& c : cases) {
        const assembly::Recipe r = read(c.params);
        const auto& p = *r.components[0].polymer_params;
        // The sequence is dereferenced on the next lines, so a missing one must end the test here.
        ASSERT_TRUE(p.sequence) << c.params;
        EXPECT_EQ(p.sequence->form, c.form) << c.params;
        EXPECT_EQ(p.degree, c.degree) << c.params;
        // The monomers keep the order of input.monomers in each case, even where `random` names M
        // first.
        EXPECT_EQ(p.sequence->monomers,
                  (std::vector<std::pair<std::string, std::string>>{{"S", "*CC(c1ccccc1)*"}, {"M", "*CC(C)C(=O)OC*"}}));
    }
    // Fractions keep the order written.
    EXPECT_EQ(read("random: {M: 0.25, S: 0.75}, degree: 30").components[0].polymer_params->sequence->fractions,
              (std::vector<std::pair<std::string, double>>{{"M", 0.25}, {"S", 0.75}}));

    const std::string head = "system: {density: 1}\ncomponents:\n  - {name: CP, role: polymer, input: ";
    // These texts are valid YAML whose keys do not fit together: two sequence forms at once, none
    // at all, monomers beside a smiles, or monomers without polymer_params. An alternating
    // sequence also needs its degree spelled out, as its list gives only the pattern.
    const std::pair<std::string, std::string> errors[] = {
        {head + "{monomers: {S: \"*CC*\"}}, polymer_params: {n_chains: 1, sequence: S2, random: {S: 1}}}",
         "component 'CP': give one of `sequence`, `alternating` or `random`, not sequence and random"},
        {head + "{monomers: {S: \"*CC*\"}}, polymer_params: {n_chains: 1, degree: 3}}",
         "component 'CP': input.monomers needs one of `sequence`, `alternating` or `random` in polymer_params"},
        {head + "{smiles: \"*CC*\"}, polymer_params: {n_chains: 1, alternating: [S, M], degree: 4}}",
         "`alternating` needs the monomers under input.monomers"},
        {head + "{smiles: \"*CC*\", monomers: {S: \"*CC*\"}}, polymer_params: {n_chains: 1, sequence: S2}}",
         "component 'CP': input gives monomers and a smiles; give one"},
        {head + "{monomers: {S: \"*CC*\"}}}", "component 'CP': monomers need polymer_params with a sequence"},
        {head + "{monomers: {S: \"*CC*\"}}, polymer_params: {n_chains: 1, alternating: [S]}}",
         "component 'CP': missing field `degree`"},
        {head + "{monomers: {S: \"*CC*\"}}, polymer_params: {n_chains: 1, sequence: S0}}",
         "component 'CP': sequence block `S0` has a count of 0"},
        {head + "{monomers: {S: \"*CC*\", S: \"*CC*\"}}, polymer_params: {n_chains: 1, sequence: S2}}",
         "duplicate field `S`"},
        // Each count fits 64 bits, their sum does not: refused, not wrapped to a degree of 1.
        {head + "{monomers: {A: \"*CC*\", B: \"*CC*\"}}, polymer_params: {n_chains: 1, sequence: "
                "\"A18446744073709551615 B2\"}}",
         "component 'CP': the counts of `sequence` add up to more than 18446744073709551615 monomers"},
    };
    // Prints the text that failed, since several of the cases differ in just one key.
    for (const auto& [yaml, cause] : errors) EXPECT_EQ(cause_of(yaml + "\n"), cause) << yaml;
}

TEST(Recipe, Errors) {
    struct Case {
        std::string yaml;
        std::string cause;
    };
    const std::string polymer = "system: {density: 1}\ncomponents: [{name: P, role: polymer, input: {}, polymer_params: ";
    // Where a message gives a position for a wrong value, it is that of the value and not of its
    // key. Types follow the spelling: 2.0 and 1e3 are refused as counts although they are whole
    // numbers, and a quoted '3' is a string. Enumerations match by exact case, so Atactic,
    // Molecule and GAFF2 are unknown values. A well-formed integer that does not fit gives
    // "invalid value", while any other kind of scalar gives "invalid type".
    const Case cases[] = {
        // Missing and repeated keys.
        {"system: {density: 1}\n", "missing field `components`"},
        {"components: []\n", "missing field `system`"},
        {"system: {cell_shape: [1, 2, 3]}\ncomponents: []\n", "missing field `density`"},
        {"system: {density: 1}\ncomponents: [{name: W, input: {}}]\n", "missing field `role`"},
        {"system: {density: 1}\ncomponents: [{role: ion, input: {}}]\n", "missing field `name`"},
        {"system: {density: 1}\ncomponents: [{name: W, role: ion}]\n", "missing field `input`"},
        {polymer + "{degree: 10}}]\n", "missing field `n_chains`"},
        {polymer + "{n_chains: 1}}]\n", "missing field `degree`"},
        // Chain lengths.
        {polymer + "{n_chains: 2, length_distribution: [5, 6, 7]}}]\n",
         "n_chains is 2 but length_distribution lists 3 degree(s)"},
        {polymer + "{n_chains: 2, length_distribution: {kind: schulz_zimm, mean_degree: 5}}}]\n",
         "missing field `dispersity`"},
        {polymer + "{n_chains: 2, length_distribution: {kind: gauss, mean_degree: 5, dispersity: 2}}}]\n",
         "unknown value \"gauss\", expected one of `schulz_zimm`, `flory`, `uniform` at line 2, column 108"},
        {polymer + "{n_chains: 2, length_distribution: {kind: uniform, mean_degree: 5, dispersity: 0.5}}}]\n",
         "dispersity must be a finite number of at least 1 (got 0.5)"},
        {"system: {density: 1}\nsystem: {density: 2}\ncomponents: []\n", "duplicate field `system`"},
        {"system: {density: 1}\ncomponents: [{name: W, name: V, role: ion, input: {}}]\n", "duplicate field `name`"},
        {polymer + "{degree: 1, n_chains: 1, degree: 2}}]\n", "duplicate field `degree`"},
        {"system: {density: 1, comment: a, comment: b}\ncomponents: []\n", "duplicate field `comment`"},
        // Lower-case enumerations.
        {polymer + "{degree: 1, n_chains: 1, tacticity: Atactic}}]\n",
         "unknown value \"Atactic\", expected one of `isotactic`, `syndiotactic`, `atactic` at line 2, column 102"},
        {"system: {density: 1}\ncomponents: [{name: W, role: Molecule, input: {}}]\n",
         "unknown value \"Molecule\", expected one of `polymer`, `molecule`, `ion` at line 2, column 30"},
        {"system: {density: 1, force_field: GAFF2}\ncomponents: []\n",
         "unknown value \"GAFF2\", expected one of `uff`, `gaff2` at line 1, column 35"},
        {"system: {density: 1, charges: resp}\ncomponents: []\n",
         "unknown value \"resp\", expected one of `am1bcc`, `gasteiger` at line 1, column 31"},
        {"system: {density: 1, water_model: opc}\ncomponents: []\n",
         "water model 'opc' is not supported: it is a four-site model (a massless charge site besides O, H, H); use "
         "tip3p or spce"},
        {"system: {density: 1, water_model: tip4p}\ncomponents: []\n",
         "unknown value \"tip4p\", expected one of `tip3p`, `spce` at line 1, column 35"},
        // cell_shape.
        {"system: {density: 1, cell_shape: [40, 40]}\ncomponents: []\n",
         "invalid length 2, expected a sequence of 3 numbers at line 1, column 34"},
        {"system: {density: 1, cell_shape: [40, 40, 40, 40]}\ncomponents: []\n",
         "invalid length 4, expected a sequence of 3 numbers at line 1, column 34"},
        {"system: {density: 1, cell_shape: 40}\ncomponents: []\n",
         "invalid type: integer 40, expected a sequence of 3 numbers at line 1, column 34"},
        {"system: {density: 1, cell_shape: [40, x, 40]}\ncomponents: []\n",
         "invalid type: string \"x\", expected a number at line 1, column 39"},
        // Unsigned integers.
        {water("{density: 1}", ", count: -1"),
         "invalid value: integer -1, expected an unsigned integer at line 3, column 58"},
        {water("{density: 1}", ", count: 1.5"),
         "invalid type: floating-point number 1.5, expected an unsigned integer at line 3, column 58"},
        {water("{density: 1}", ", count: 2.0"),
         "invalid type: floating-point number 2.0, expected an unsigned integer at line 3, column 58"},
        {water("{density: 1}", ", count: 1e3"),
         "invalid type: floating-point number 1e3, expected an unsigned integer at line 3, column 58"},
        {water("{density: 1}", ", count: '3'"),
         "invalid type: string \"3\", expected an unsigned integer at line 3, column 58"},
        {water("{density: 1}", ", count: true"),
         "invalid type: boolean true, expected an unsigned integer at line 3, column 58"},
        {water("{density: 1}", ", count: 18446744073709551616"),
         "invalid value: integer 18446744073709551616 is too large for an unsigned 64-bit integer at line 3, "
         "column 58"},
        // Other types.
        {water("{density: abc}"), "invalid type: string \"abc\", expected a number at line 1, column 19"},
        {water("{density: \"1.0\"}"), "invalid type: string \"1.0\", expected a number at line 1, column 19"},
        {water("{density: ~}"), "invalid type: null, expected a number at line 1, column 19"},
        {water("{density: [1]}"), "invalid type: a sequence, expected a number at line 1, column 19"},
        {"system: {density: 1}\ncomponents: {a: 1}\n",
         "invalid type: a mapping, expected a sequence at line 2, column 13"},
        {"system: {density: 1}\ncomponents: [water]\n",
         "invalid type: string \"water\", expected a mapping at line 2, column 14"},
        {"system: {density: 1}\ncomponents: [{name: [W], role: ion, input: {}}]\n",
         "invalid type: a sequence, expected a string at line 2, column 21"},
        {"system: {density: 1}\ncomponents: [{name: W, role: ion, input: O}]\n",
         "invalid type: string \"O\", expected a mapping at line 2, column 42"},
        {"", "invalid type: null, expected a mapping"},
        {"- 1\n", "invalid type: a sequence, expected a mapping at line 1, column 1"},
        // YAML syntax.
        {"system: {density: 1\ncomponents: []\n", "end of map flow not found at line 2, column 11"},
    };
    // The whole message is compared, position included, so a change of wording in the parser has
    // to be repeated in the table. An empty document reads as null and its message carries no
    // position.
    for (const Case& c : cases) EXPECT_EQ(cause_of(c.yaml), c.cause) << c.yaml;
}

TEST(Recipe, HostileDocumentsFailCleanly) {
    // Deep nesting and a self-referencing alias end in an error, not in a crash or a loop.
    const std::string deep = "system: {density: 1}\ncomponents: " + std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so the text is not refused for a missing one. Only the type of the
    // exception is checked, because the nesting itself or the wrong element type may be what ends
    // the parse.
    EXPECT_THROW(assembly::parse_recipe(deep), Error);
    // The alias names the very sequence that contains it; code that followed it without a check
    // would never reach an end.
    EXPECT_THROW(assembly::parse_recipe("system: {density: 1}\ncomponents: &x [*x]\n"), Error);
}

// Display names are capitalised, while recipes accept only the lower-case spelling, so these texts
// cannot be written back into a recipe as they are.
TEST(Recipe, RoleNames) {
    EXPECT_EQ(assembly::display_name(ComponentRole::Polymer), "Polymer");
    EXPECT_EQ(assembly::display_name(ComponentRole::Molecule), "Molecule");
    EXPECT_EQ(assembly::display_name(ComponentRole::Ion), "Ion");
    EXPECT_EQ(construct::display_name(Tacticity::Isotactic), "Isotactic");
    EXPECT_EQ(construct::display_name(Tacticity::Syndiotactic), "Syndiotactic");
    EXPECT_EQ(construct::display_name(Tacticity::Atactic), "Atactic");
}

// Gives each test a directory of its own on disk, made before the test body and removed with
// everything in it afterwards. write() puts a file there and returns its path, which a test then
// passes to from_yaml(), either directly or through failure_of().
class RecipeFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory. Within one process the tests run one after another, so they can share the
        // name.
        dir_ = fs::temp_directory_path() / ("zolt_recipe_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // Binary mode stores the bytes exactly as given, which the invalid UTF-8 case and its byte
        // offset need. The unnamed stream is closed at the end of this statement, so the content
        // is on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Returns the chain of messages, from the outer one that names the path to the causes beneath
    // it. An empty list means that the file was read without an error.
    std::vector<std::string> failure_of(const std::string& path) {
        try {
            assembly::Recipe::from_yaml(path);
        } catch (const Error& e) {
            return error_messages(e);
        }
        return {};
    }

    fs::path dir_;
};

TEST_F(RecipeFile, ReadsAFile) {
    // Block style here, where many other tests use flow style; both must give the same values.
    const std::string path = write("r.yaml", "system:\n  density: 1.0\n  cell_shape: [30, 30, 30]\ncomponents: []\n");
    const assembly::Recipe r = assembly::Recipe::from_yaml(path);
    EXPECT_EQ(r.system.cell_shape, (std::array<double, 3>{30.0, 30.0, 30.0}));
}

TEST_F(RecipeFile, FailuresNameThePathAndCarryTheCause) {
    // The file is never created, so opening it fails with the system's "No such file" error,
    // number 2 on Linux.
    const std::string missing = (dir_ / "missing.yaml").string();
    EXPECT_EQ(failure_of(missing), (std::vector<std::string>{"Failed to read recipe file: \"" + missing + "\"",
                                                              "No such file or directory (os error 2)",
                                                              "while reading \"" + missing + "\""}));

    // The first line takes 20 characters and a newline, then "# caf" takes five more, so the bad
    // byte is at offset 21 + 5 = 26, counted from 0. It sits in a YAML comment, which shows that
    // the encoding is checked over the whole file and not only in values.
    const std::string latin1 = write("latin1.yaml", "system: {density: 1}\n# caf\xE9\ncomponents: []\n");
    const auto not_utf8 = failure_of(latin1);
    // Guards the indexing below; of the third message only the presence is checked.
    ASSERT_EQ(not_utf8.size(), 3u);
    EXPECT_EQ(not_utf8[0], "Failed to read recipe file: \"" + latin1 + "\"");
    EXPECT_EQ(not_utf8[1], "stream did not contain valid UTF-8 (invalid byte at offset 26)");

    // The file name contains quotes, and the message shows the path in quotes with the inner ones
    // escaped by a backslash. The expected text is therefore built from a second, escaped spelling
    // of the path.
    const std::string odd = write("a \"b\".yaml", "system: {density: 1}\n");
    const std::string escaped = (dir_ / "a \\\"b\\\".yaml").string();
    // The file can be read but lacks `components`, so the outer message speaks of parsing instead
    // of reading, and the cause is the same text that parse_recipe() gives for a string.
    EXPECT_EQ(failure_of(odd),
              (std::vector<std::string>{"Failed to parse YAML in recipe: \"" + escaped +
                                            "\"\nPlease check if all required fields (system, components, role, "
                                            "input) are present.",
                                        "missing field `components`"}));
}

}  // namespace
