// Polymer cells typed in GAFF2 from capped oligomers (runs antechamber and sqm of AmberTools,
// installed by scripts/setup.sh).
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../forcefield/gaff2_test_support.hpp"
#include "../forcefield/log_capture.hpp"
#include "zolt/assembly/builder.hpp"
#include "zolt/forcefield/gaff2_typing.hpp"
#include "zolt/util/error.hpp"

namespace zolt::assembly {
namespace {

using forcefield::test::ScopedEnv;
using forcefield::test::TempCache;

// The templates are made before the cell is built, and the System is returned by copy because the
// builder that holds it ends with this function.
System build(const std::string& yaml) {
    Builder builder(parse_recipe(yaml));
    builder.make_templates();
    builder.build();
    return *builder.system;
}

// Both arguments are spliced inside flow mappings, so each must be a list of `key: value` pairs
// without outer braces. Doubled braces in the format come out as single ones, while braces inside
// the arguments pass through untouched. The seed is fixed here, so two recipes that differ only in
// their arguments can be compared atom by atom.
std::string polymer_recipe(const std::string& system, const std::string& component) {
    return fmt::format("system: {{density: 0.3, packing: grow, seed: 11, {}}}\ncomponents:\n  - {{role: polymer, {}}}\n",
                       system, component);
}

// The atoms of each molecule, by molecule number.
std::map<std::uint64_t, std::vector<std::size_t>> molecules(const System& s) {
    std::map<std::uint64_t, std::vector<std::size_t>> out;
    // Indices are appended in increasing order, so each list keeps the cell's atom order;
    // expect_whole_chain_types() relies on this to line up its results.
    for (std::size_t a = 0; a < s.atoms.size(); ++a) out[s.atoms[a].res_id].push_back(a);
    return out;
}

// Every chain carries no net charge and its inner copies repeat the first inner copy, type and
// charge, atom by atom; the head-end copy differs from it.
void expect_neutral_repeating_chains(const System& s) {
    for (const auto& [number, atoms] : molecules(s)) {
        SCOPED_TRACE(fmt::format("chain {}", number));
        double total = 0.0;
        std::uint32_t copies = 0;
        // Both maps go from an atom's number within its copy to its index in the cell, for unit 1
        // and unit 0 respectively.
        std::map<std::uint32_t, std::size_t> first_inner, head;
        for (std::size_t a : atoms) {
            const ChainSite& site = s.atoms[a].chain_site;
            ASSERT_TRUE(site.in_chain());
            total += s.atoms[a].charge;
            // Units count from 0, so the highest unit plus one is the number of copies: units 0 to
            // 6 give 7.
            copies = std::max(copies, site.unit + 1);
            if (site.unit == 1) first_inner[site.atom] = a;
            if (site.unit == 0) head[site.atom] = a;
        }
        EXPECT_LT(std::abs(total), 1e-10);
        // Two ends, the reference copy and at least one copy to compare make four. The assertion
        // must stop the function here, because `copies - 3` below is unsigned and would wrap for
        // shorter chains.
        ASSERT_GE(copies, 4u);
        std::size_t compared = 0;
        for (std::size_t a : atoms) {
            const ChainSite& site = s.atoms[a].chain_site;
            // Leaves out the head end (unit 0), the reference itself (unit 1) and the tail end.
            if (site.unit < 2 || site.unit + 1 == copies) continue;
            // at() throws when an inner copy has an atom number that unit 1 lacks, where
            // operator[] would quietly compare with atom 0.
            const std::size_t reference = first_inner.at(site.atom);
            EXPECT_EQ(s.atoms[a].atom_type, s.atoms[reference].atom_type);
            EXPECT_NEAR(s.atoms[a].charge, s.atoms[reference].charge, 1e-12);
            ++compared;
        }
        // Catches inner copies with missing atoms, which the loop above would pass. For
        // polyethylene of degree 7 an inner copy has 6 atoms, so 6 * (7 - 3) = 24 comparisons are
        // due.
        EXPECT_EQ(compared, first_inner.size() * (copies - 3));
        double largest = 0.0;
        for (const auto& [site, a] : head) {
            // Head atoms whose number does not occur in unit 1 have no counterpart and are
            // skipped.
            if (first_inner.count(site)) largest = std::max(largest, std::abs(s.atoms[a].charge - s.atoms[first_inner[site]].charge));
        }
        // Without this, a typing that gave the end copies the charges of the inner ones would pass
        // all the checks above.
        EXPECT_GT(largest, 1e-3);
    }
}

// The chain's types equal those antechamber gives the whole chain as one molecule.
void expect_whole_chain_types(const System& s, std::uint64_t number, const forcefield::Gaff2Options& options) {
    const std::vector<std::size_t> atoms = molecules(s).at(number);
    // Maps an atom's index in the cell to its index in the single-chain template, whose bonds must
    // be renumbered to match.
    std::map<std::size_t, std::size_t> local;
    MoleculeTemplate chain;
    for (std::size_t a : atoms) {
        // The size before push_back is the index this atom is about to get.
        local[a] = chain.atoms.size();
        Atom copy = s.atoms[a];
        copy.chain_site = ChainSite{};  // typed as a plain molecule
        chain.atoms.push_back(copy);
    }
    for (const Bond& b : s.bonds) {
        // Testing one end is enough as long as a bond joins atoms of the same molecule; b.j is
        // then in the map too.
        if (local.count(b.i)) chain.bonds.push_back({local[b.i], local[b.j], b.order});
    }
    const forcefield::Gaff2Molecule whole = forcefield::type_gaff2_molecule(chain, "whole chain", options);
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        // Results follow the order in which atoms were pushed into the template, so position k
        // means the same atom on both sides. The message counts atoms from 1.
        EXPECT_EQ(s.atoms[atoms[k]].atom_type, whole.types[k]) << "atom " << atoms[k] + 1;
    }
}

TEST(Gaff2Cell, ChainsWithEndGroupsRepeatTheirOligomerAndStayNeutral) {
    // Declared before the environment variable that points at its path, so it is also destroyed
    // after that variable's guard.
    const TempCache cache("gaff2-cell");
    const ScopedEnv folder("ZOLT_CACHE_DIR", cache.path.c_str());
    // Polyethylene with a carboxylic acid at its head and a phenyl at its tail.
    const System s = build(polymer_recipe("force_field: gaff2, charges: gasteiger",
                                          "name: PE, input: {smiles: '*CC*'}, polymer_params: {degree: 7, n_chains: 2, "
                                          "end_groups: {head: '*C(=O)O', tail: '*c1ccccc1'}}"));
    EXPECT_EQ(s.force_field, "gaff2");
    expect_neutral_repeating_chains(s);
    // The options passed to the whole-chain run have to repeat the recipe's charge method by hand;
    // they are not read from the cell.
    forcefield::Gaff2Options options;
    options.charges = forcefield::ChargeMethod::Gasteiger;
    expect_whole_chain_types(s, 1, options);
    std::vector<std::string> head_types;
    for (const Atom& a : s.atoms) {
        if (a.res_id == 1 && a.chain_site.unit == 0 && a.element != "H") head_types.push_back(a.atom_type);
    }
    std::sort(head_types.begin(), head_types.end());
    // Unit 0 holds the end group along with the first repeat unit: '*C(=O)O' gives c, o and oh,
    // and '*CC*' gives the two c3. Sorting makes the check independent of atom order.
    EXPECT_EQ(head_types, (std::vector<std::string>{"c", "c3", "c3", "o", "oh"}));
}

// Mirroring changes positions, never types: isotactic and syndiotactic polystyrene type every
// chain site alike, and typing moves no atom (the cell equals the UFF build of the same seed).
TEST(Gaff2Cell, TacticityKeepsTypesAndPositions) {
    const TempCache cache("gaff2-tacticity");
    const ScopedEnv folder("ZOLT_CACHE_DIR", cache.path.c_str());
    // Two rounds of formatting take place: the doubled braces become single here, and
    // polymer_recipe() then inserts the finished text as an argument.
    const auto recipe = [](const char* force_field, const char* tacticity) {
        return polymer_recipe(fmt::format("force_field: {}, charges: gasteiger", force_field),
                              fmt::format("name: PS, input: {{smiles: '*CC(c1ccccc1)*'}}, polymer_params: {{degree: 5, "
                                          "n_chains: 2, tacticity: {}}}",
                                          tacticity));
    };
    const System iso = build(recipe("gaff2", "isotactic"));
    const System syn = build(recipe("gaff2", "syndiotactic"));
    const System uff = build(recipe("uff", "syndiotactic"));
    expect_neutral_repeating_chains(syn);
    ASSERT_EQ(iso.atoms.size(), syn.atoms.size());
    std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>, std::string> iso_types;
    for (const Atom& a : iso.atoms) iso_types[{a.res_id, a.chain_site.unit, a.chain_site.atom}] = a.atom_type;
    // A site that isotactic chains lack would read as an empty type and fail the comparison. The
    // extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    for (const Atom& a : syn.atoms) EXPECT_EQ(a.atom_type, (iso_types[{a.res_id, a.chain_site.unit, a.chain_site.atom}]));
    ASSERT_EQ(uff.atoms.size(), syn.atoms.size());
    // Equality is exact: with the same seed and tacticity, a single extra random draw on the GAFF2
    // path would already show.
    for (std::size_t a = 0; a < syn.atoms.size(); ++a) EXPECT_EQ(syn.atoms[a].position, uff.atoms[a].position);
    forcefield::Gaff2Options options;
    options.charges = forcefield::ChargeMethod::Gasteiger;
    expect_whole_chain_types(syn, 2, options);
}

// A copolymer's copies take the types and charges of their monomer's trimer: chains stay
// neutral, the inner copies of each monomer repeat, and the types are those of the whole chain.
TEST(Gaff2Cell, CopolymerCopiesTakeTheirMonomersOligomer) {
    const TempCache cache("gaff2-copolymer");
    const ScopedEnv folder("ZOLT_CACHE_DIR", cache.path.c_str());
    const System s = build(polymer_recipe("force_field: gaff2, charges: gasteiger",
                                          "name: EVA, input: {monomers: {E: '*CC*', V: '*CC(OC(=O)C)*'}}, "
                                          "polymer_params: {sequence: 'E2 V3 E2', n_chains: 2}"));
    std::map<std::tuple<std::uint32_t, std::uint32_t>, std::size_t> inner;  // (monomer, atom) -> first inner atom
    std::size_t compared = 0;
    for (const auto& [number, atoms] : molecules(s)) {
        SCOPED_TRACE(fmt::format("chain {}", number));
        double total = 0.0;
        for (std::size_t a : atoms) {
            total += s.atoms[a].charge;
            const ChainSite& site = s.atoms[a].chain_site;
            EXPECT_EQ(s.atoms[a].res_name, site.monomer == 0 ? "E" : "V");
            // 'E2 V3 E2' makes units 0 to 6; the two ends are left out, which leaves E at 1 and 5
            // and V at 2 to 4.
            if (site.unit == 0 || site.unit == 6) continue;
            // The map outlives the loop over chains, so atoms of the second chain are compared
            // with references from the first.
            const auto [it, fresh] = inner.emplace(std::tuple{site.monomer, site.atom}, a);
            if (fresh) continue;
            EXPECT_EQ(s.atoms[a].atom_type, s.atoms[it->second].atom_type);
            EXPECT_NEAR(s.atoms[a].charge, s.atoms[it->second].charge, 1e-12);
            ++compared;
        }
        EXPECT_LT(std::abs(total), 1e-10);
    }
    // An inner E has 6 atoms and an inner V has 12. The first chain compares 6 + 24 = 30, the
    // second 12 + 36 = 48, so 78 are expected and one chain alone cannot pass 50.
    EXPECT_GT(compared, 50u);
    forcefield::Gaff2Options options;
    options.charges = forcefield::ChargeMethod::Gasteiger;
    expect_whole_chain_types(s, 1, options);
}

// The two E monomers have different SMILES, so the residue name E would stand for two different
// repeat units.
TEST(Gaff2Cell, MonomerNamesSharedBetweenComponentsAreRefused) {
    const TempCache cache("gaff2-shared-names");
    const ScopedEnv folder("ZOLT_CACHE_DIR", cache.path.c_str());
    const std::string yaml =
        "system: {density: 0.3, packing: grow, seed: 11, force_field: gaff2, charges: gasteiger}\n"
        "components:\n"
        "  - {name: A, role: polymer, input: {monomers: {E: '*CC*', P: '*CC(C)*'}}, "
        "polymer_params: {alternating: [E, P], degree: 4, n_chains: 1}}\n"
        "  - {name: B, role: polymer, input: {monomers: {E: '*CC(Cl)*', S: '*CC*'}}, "
        "polymer_params: {alternating: [E, S], degree: 4, n_chains: 1}}\n";
    try {
        build(yaml);
        FAIL() << "expected a refusal";
    } catch (const zolt::Error& e) {
        EXPECT_STREQ(e.what(), "Components 'A' and 'B' both name a monomer 'E': GAFF2 typing tells chains apart by "
                               "residue name, so give the monomers distinct names");
    }
}

// AM1-BCC runs sqm once, on the trimer; a second build takes it from the cache and runs no
// AmberTools program at all (none is reachable then).
TEST(Gaff2Cell, TheCacheHoldsTheOligomerJob) {
    const TempCache cache("gaff2-oligomer");
    const ScopedEnv folder("ZOLT_CACHE_DIR", cache.path.c_str());
    const std::string recipe =
        polymer_recipe("force_field: gaff2", "name: PE, input: {smiles: '*CC*'}, polymer_params: {degree: 6, n_chains: 2}");
    const System first = build(recipe);
    expect_neutral_repeating_chains(first);
    // Capture starts after the first build, so only messages of the second are counted.
    forcefield::test::LogCapture log;
    const System second = build(recipe);
    // Exact equality demands that charges survive the trip through the cache without rounding.
    for (std::size_t a = 0; a < first.atoms.size(); ++a) EXPECT_EQ(second.atoms[a].charge, first.atoms[a].charge);
    // Two chains still give one message, since they share one oligomer. The assertion also guards
    // the index below.
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.texts()[0].starts_with("GAFF2 types and charges of PE (its capped 3-mer) taken from the cache"))
        << log.texts()[0];
}

}  // namespace
}  // namespace zolt::assembly
