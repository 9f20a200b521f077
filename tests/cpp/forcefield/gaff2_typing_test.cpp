// GAFF2 typing runs antechamber and parmchk2 (AmberTools, installed by scripts/setup.sh).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gaff2_test_support.hpp"
#include "log_capture.hpp"
#include "zolt/forcefield/amber_parameters.hpp"
#include "zolt/forcefield/ambertools.hpp"
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/forcefield/gaff2_typing.hpp"
#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

namespace zolt::forcefield {
namespace {

namespace fs = std::filesystem;

// Only the element, position in Å and formal charge are set. Partial charge and atom type stay at
// their defaults, so values the tests read later come from the typing.
Atom atom(const char* element, double x, double y, double z, float formal = 0.0f) {
    Atom a;
    a.element = element;
    a.position = {x, y, z};
    a.formal_charge = formal;
    return a;
}

// The atom order is a contract: 0 and 1 are the carbons, 2 the oxygen, 3 to 5 the methyl
// hydrogens, 6 and 7 those of the second carbon, 8 the hydroxyl hydrogen. The tests index charges,
// types and bonds by these numbers, so reordering the atoms or bonds breaks them.
MoleculeTemplate ethanol() {
    MoleculeTemplate m;
    m.atoms = {atom("C", -0.756, 0, 0),     atom("C", 0.756, 0, 0),        atom("O", 1.2, 1.34, 0),
               atom("H", -1.15, 1.02, 0),   atom("H", -1.15, -0.51, 0.88), atom("H", -1.15, -0.51, -0.88),
               atom("H", 1.15, -0.51, 0.88), atom("H", 1.15, -0.51, -0.88), atom("H", 2.16, 1.34, 0)};
    m.bonds = {{0, 1, 1.0}, {1, 2, 1.0}, {0, 3, 1.0}, {0, 4, 1.0}, {0, 5, 1.0}, {1, 6, 1.0}, {1, 7, 1.0}, {2, 8, 1.0}};
    return m;
}

using test::ScopedEnv;
using test::TempCache;

// Returns "" when f does not throw, so a call that wrongly succeeds fails the text check that
// follows. An exception that is not an Error passes through and fails the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// The three typings share one folder and their order matters: the first has to miss, the second
// repeats it and has to hit, the third changes only the charge method. TempCache only composes the
// path, so the folder has to be absent at the start.
TEST(Gaff2Typing, TypesEthanolAndReusesTheCache) {
    const TempCache cache;
    Gaff2Options options;
    options.charges = ChargeMethod::Gasteiger;
    options.cache_folder = cache.path.string();
    const Gaff2Molecule first = type_gaff2_molecule(ethanol(), "ETH", options);
    // Listed in the atom order of ethanol(). The hydrogens split into hc on the methyl and h1 on
    // the carbon that carries the oxygen.
    EXPECT_EQ(first.types, (std::vector<std::string>{"c3", "c3", "oh", "hc", "hc", "hc", "h1", "h1", "ho"}));
    EXPECT_FALSE(first.from_cache);
    // 1e-12 leaves room for floating-point rounding only; a residue of 0.001 from charges printed
    // with few decimals would fail.
    EXPECT_NEAR(std::accumulate(first.charges.begin(), first.charges.end(), 0.0), 0.0, 1e-12);
    EXPECT_LT(first.charges[2], -0.3);  // the hydroxyl oxygen

    // Created after the first typing, so the single message expected below is the one of the
    // cached call.
    test::LogCapture log;
    const Gaff2Molecule second = type_gaff2_molecule(ethanol(), "ETH", options);
    EXPECT_TRUE(second.from_cache);
    EXPECT_EQ(second.types, first.types);
    // The doubles are compared exactly, so the cache has to write charges with enough digits to
    // read back the same value.
    EXPECT_EQ(second.charges, first.charges);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.texts()[0].starts_with("GAFF2 types and charges of ETH taken from the cache")) << log.texts()[0];

    // Other charges are another cache entry.
    options.charges = ChargeMethod::Am1Bcc;
    // If the charge method were not part of what identifies an entry, this call would return the
    // Gasteiger charges with from_cache set.
    const Gaff2Molecule bcc = type_gaff2_molecule(ethanol(), "ETH", options);
    EXPECT_FALSE(bcc.from_cache);
    EXPECT_EQ(bcc.types, first.types);
    EXPECT_NEAR(bcc.charges[8], 0.398, 0.02);  // the AM1-BCC hydroxyl hydrogen
    EXPECT_NEAR(std::accumulate(bcc.charges.begin(), bcc.charges.end(), 0.0), 0.0, 1e-12);
}

// The water is given as H, O, H rather than oxygen first, so types and charges have to be matched
// to the atoms and not copied in a fixed order. The SPC/E charges cancel: 2 * 0.4238 - 0.8476 = 0.
TEST(Gaff2Typing, WaterAndIonsComeFromTheModelTables) {
    MoleculeTemplate water;
    water.atoms = {atom("H", 0.76, 0.59, 0), atom("O", 0, 0, 0), atom("H", -0.76, 0.59, 0)};
    water.bonds = {{0, 1, 1.0}, {1, 2, 1.0}};
    Gaff2Options options;
    options.water = WaterModel::Spce;
    const Gaff2Molecule w = type_gaff2_molecule(water, "SOL", options);
    EXPECT_TRUE(w.water);
    EXPECT_EQ(w.types, (std::vector<std::string>{"HW", "OW", "HW"}));
    EXPECT_EQ(w.charges, (std::vector<double>{0.4238, -0.8476, 0.4238}));

    // Each ion is one atom with a formal charge and no bonds. The elements are spelled "NA" and
    // "Cl", so an upper-case symbol has to be recognised too.
    MoleculeTemplate sodium, chloride;
    sodium.atoms = {atom("NA", 0, 0, 0, 1.0f)};
    chloride.atoms = {atom("Cl", 0, 0, 0, -1.0f)};
    EXPECT_EQ(type_gaff2_molecule(sodium, "NA", options).types, std::vector<std::string>{"Na+"});
    EXPECT_EQ(type_gaff2_molecule(chloride, "CL", options).charges, std::vector<double>{-1.0});
}

TEST(Gaff2Typing, FailuresNameTheMoleculeTheAtomAndTheTool) {
    const TempCache cache;
    Gaff2Options options;
    options.charges = ChargeMethod::Gasteiger;
    options.cache_folder = cache.path.string();
    // Antechamber does not fail on silane but hands back the element symbol as the type, so the
    // error has to come from checking the types afterwards. Atoms are counted from 1 in the
    // message: index 0 is "atom 1".
    MoleculeTemplate silane;
    silane.atoms = {atom("Si", 0, 0, 0), atom("H", 1.48, 0, 0), atom("H", -0.49, 1.39, 0), atom("H", -0.49, -0.7, 1.2),
                    atom("H", -0.49, -0.7, -1.2)};
    silane.bonds = {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}, {0, 4, 1.0}};
    const std::string untyped = error_of([&] { type_gaff2_molecule(silane, "SIH4", options); });
    EXPECT_NE(untyped.find("GAFF2 typing of molecule SIH4 failed: atom 1 (Si) has no GAFF2 type (antechamber gave 'Si')"),
              std::string::npos)
        << untyped;

    // A methyl radical has an odd number of electrons: sqm refuses the closed-shell charge job.
    MoleculeTemplate methyl;
    // Nine electrons: six of the carbon and one from each of three hydrogens.
    methyl.atoms = {atom("C", 0, 0, 0), atom("H", 1.08, 0, 0), atom("H", -0.54, 0.935, 0), atom("H", -0.54, -0.935, 0)};
    methyl.bonds = {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}};
    // A copy, so that options keeps the Gasteiger method for the last typing of this test.
    Gaff2Options bcc = options;
    bcc.charges = ChargeMethod::Am1Bcc;
    const std::string failed = error_of([&] { type_gaff2_molecule(methyl, "CH3", bcc); });
    EXPECT_TRUE(failed.starts_with("GAFF2 typing of molecule CH3 failed: antechamber failed (exit status 1):")) << failed;
    // The message has to carry both antechamber's own output and the end of sqm.out, since the
    // exit status alone does not tell the cause.
    EXPECT_NE(failed.find("The number of electrons is odd"), std::string::npos) << failed;
    EXPECT_NE(failed.find("sqm.out ends:"), std::string::npos) << failed;
    EXPECT_NE(failed.find("odd number of electrons"), std::string::npos) << failed;

    // Without AmberTools the message says how to install it; nothing falls back to UFF.
    const ScopedEnv path("PATH", "/nonexistent");
    // AMBERHOME is the usual pointer to an AmberTools installation, so it is cleared along with
    // PATH. Both variables get their old values back when the test's scope ends, also after a
    // failed check.
    const ScopedEnv home("AMBERHOME", nullptr);
    // No ethanol was typed into this cache before, so the call cannot be answered from it and has
    // to look for antechamber.
    const std::string missing = error_of([&] { type_gaff2_molecule(ethanol(), "ETH", options); });
    EXPECT_NE(missing.find("antechamber was not found"), std::string::npos) << missing;
    EXPECT_NE(missing.find("pip install \"zolt[amber]\""), std::string::npos) << missing;
}

// Two ethanol molecules and a water in a cell: each distinct molecule is typed once, every
// parameter of the model comes from gaff2.dat or the water file.
TEST(Gaff2Model, BuildsTheModelOfATypedCell) {
    const TempCache cache;
    Gaff2Options options;
    options.charges = ChargeMethod::Gasteiger;
    options.cache_folder = cache.path.string();
    System system = System::with_cell(Eigen::Matrix3d::Identity() * 20.0);
    for (int copy = 0; copy < 2; ++copy) {
        const MoleculeTemplate e = ethanol();
        // The atom count before this copy is added, 0 and then 9. Adding it to the template's bond
        // indices keeps the second copy's bonds among atoms 9 to 17; the water follows at 18 to
        // 20.
        const std::uint64_t base = system.atoms.size();
        for (Atom a : e.atoms) {
            a.position += Eigen::Vector3d(5.0 * copy, 6.0, 6.0);
            system.atoms.push_back(a);
        }
        for (const Bond& b : e.bonds) system.bonds.push_back({b.i + base, b.j + base, b.order});
    }
    system.atoms.push_back(atom("O", 10, 10, 10));
    system.atoms.push_back(atom("H", 10.9572, 10, 10));
    system.atoms.push_back(atom("H", 9.76, 10.927, 10));
    system.bonds.push_back({18, 19, 1.0});
    system.bonds.push_back({18, 20, 1.0});
    assign_gaff2(system, options);
    EXPECT_EQ(system.force_field, "gaff2");
    // Atom 9 is the second ethanol's first carbon (9 + 0) and atom 11 its oxygen (9 + 2), so the
    // types have to reach every copy of a molecule that is typed once.
    EXPECT_EQ(system.atoms[9].atom_type, "c3");
    EXPECT_EQ(system.atoms[11].atom_type, "oh");
    EXPECT_EQ(system.atoms[18].atom_type, "OW");
    const ForceFieldModel m = gaff2_model(system);
    // Each ethanol gives its 8 bonds. The water gives two O-H bonds and the H-H one, which is not
    // in system.bonds.
    EXPECT_EQ(m.bonds.size(), 16u + 3u);  // the water's H-H bond holds its angle
    // Per ethanol: 6 angles at each four-bonded carbon and 1 at the oxygen, 13 in all. The water
    // adds none.
    EXPECT_EQ(m.harmonic_angles.size(), 2u * 13u);
    // Per ethanol: 3 * 3 = 9 torsions about C-C and 3 * 1 = 3 about C-O.
    EXPECT_EQ(m.torsions.size(), 2u * 12u);
    EXPECT_TRUE(m.impropers.empty());
    ASSERT_EQ(m.rigid_molecules.size(), 1u);
    // These are indices into system.atoms, not positions within the water molecule.
    EXPECT_EQ(m.rigid_molecules[0], (std::vector<std::size_t>{18, 19, 20}));
    // c3-c3 of gaff2.dat: 228.89 kcal/mol/Å², 1.5354 Å; OW-HW of TIP3P: 553, 0.9572.
    EXPECT_DOUBLE_EQ(m.bonds[0].k, 228.89);
    EXPECT_DOUBLE_EQ(m.bonds[0].r0, 1.5354);
    // The water's bonds follow the 16 of the ethanols: 16 and 17 are O-H, 18 is H-H. Sides of
    // 0.9572, 0.9572 and 1.5136 Å fix the angle near 104.5°.
    EXPECT_DOUBLE_EQ(m.bonds[16].r0, 0.9572);
    EXPECT_DOUBLE_EQ(m.bonds[18].r0, 1.5136);
    EXPECT_DOUBLE_EQ(m.pairs.lj_14, 0.5);
    EXPECT_DOUBLE_EQ(m.pairs.coulomb_14, 1.0 / 1.2);

    // A type without parameters is named with its atom.
    system.atoms[0].atom_type = "zz";
    const std::string missing = error_of([&] { gaff2_model(system); });
    EXPECT_NE(missing.find("atom 1 (C zz) has type 'zz', which has no Lennard-Jones parameters"), std::string::npos)
        << missing;
}

// Tetrahydrofuran: parmchk2 of some AmberTools builds answers it two ways at random.
MoleculeTemplate tetrahydrofuran() {
    // Atom 0 is the oxygen and 1 to 4 the ring carbons, followed by two hydrogens for each carbon
    // in turn. The first five bonds close the ring, the other eight hold the hydrogens.
    MoleculeTemplate m;
    m.atoms = {atom("O", 0, 1.22, 0),          atom("C", 1.15, 0.4, 0.1),    atom("C", 0.75, -1.05, -0.1),
               atom("C", -0.75, -1.05, 0.1),   atom("C", -1.15, 0.4, -0.1),  atom("H", 1.9, 0.7, -0.63),
               atom("H", 1.56, 0.56, 1.1),     atom("H", 1.25, -1.7, 0.62),  atom("H", 1.0, -1.38, -1.11),
               atom("H", -1.25, -1.7, -0.62),  atom("H", -1.0, -1.38, 1.11), atom("H", -1.9, 0.7, 0.63),
               atom("H", -1.56, 0.56, -1.1)};
    m.bonds = {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {3, 4, 1.0}, {4, 0, 1.0},  {1, 5, 1.0},  {1, 6, 1.0},
               {2, 7, 1.0}, {2, 8, 1.0}, {3, 9, 1.0}, {3, 10, 1.0}, {4, 11, 1.0}, {4, 12, 1.0}};
    return m;
}

// The text is read into an empty set, so the result holds the frcmod's own entries and nothing of
// gaff2.dat.
AmberParameterSet frcmod_set(const std::string& text) {
    AmberParameterSet set;
    read_frcmod(text, "test", set);
    return set;
}

// Masses, bonds and torsions are compared by exact value; angles, impropers and Lennard-Jones
// entries by their number.
bool same_entries(const AmberParameterSet& a, const AmberParameterSet& b) {
    const auto same_cosines = [](const std::vector<Cosine>& x, const std::vector<Cosine>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k].k != y[k].k || x[k].n != y[k].n || x[k].phase != y[k].phase) return false;
        }
        return true;
    };
    // With equal sizes, finding every key of a in b proves that the keys are the same, so the
    // loops below need to run over a only.
    if (a.masses != b.masses || a.bonds.size() != b.bonds.size() || a.angles.size() != b.angles.size() ||
        a.torsions.size() != b.torsions.size() || a.impropers.size() != b.impropers.size() ||
        a.lennard_jones.size() != b.lennard_jones.size()) {
        return false;
    }
    for (const auto& [key, t] : a.torsions) {
        if (!b.torsions.count(key) || !same_cosines(t, b.torsions.at(key))) return false;
    }
    for (const auto& [key, bond] : a.bonds) {
        if (!b.bonds.count(key) || b.bonds.at(key).k != bond.k || b.bonds.at(key).r0 != bond.r0) return false;
    }
    return true;
}

// A parmchk2 answer that lists gaff2.dat's own c5 entries (with c3's values): gaff2.dat's stand.
TEST(Gaff2Parameters, Gaff2DatWinsOverAFrcmodThatListsItsEntries) {
    const std::string misread = util::read_text_file(ZOLT_TEST_DATA "/thf_parmchk2_misread.frcmod");
    const AmberParameterSet& base = gaff2_dat(locate_ambertools());
    const FrcmodGaps gaps = frcmod_gaps(misread, "misread", base);
    // One mass, four bonds, eight angles and one Lennard-Jones entry are gaff2.dat's.
    EXPECT_EQ(gaps.ignored, 14u);
    const AmberParameterSet kept = frcmod_set(gaps.text);
    EXPECT_TRUE(kept.masses.empty() && kept.bonds.empty() && kept.angles.empty() && kept.lennard_jones.empty());
    EXPECT_EQ(kept.torsions.size(), 9u);

    System system;
    system.force_field = "gaff2";
    // The raw answer is stored here, not gaps.text, so gaff2_parameters itself has to let
    // gaff2.dat's entries win.
    system.force_field_parameters = {misread};
    const AmberParameterSet set = gaff2_parameters(system);
    // gaff2.dat: c5-c5 220.10 1.5483 (the misread answer says 300.90 1.538), c5 mass 12.01.
    ASSERT_NE(set.bond("c5", "c5"), nullptr);
    EXPECT_DOUBLE_EQ(set.bond("c5", "c5")->k, 220.10);
    EXPECT_DOUBLE_EQ(set.bond("c5", "c5")->r0, 1.5483);
    EXPECT_DOUBLE_EQ(set.masses.at("c5"), 12.01);
    // The sweep covers every bond, angle and Lennard-Jones entry, not just c5-c5. A lost entry
    // makes at() throw, which fails the test as well.
    for (const auto& [key, bond] : base.bonds) EXPECT_EQ(set.bonds.at(key).k, bond.k);
    for (const auto& [key, angle] : base.angles) EXPECT_EQ(set.angles.at(key).k, angle.k);
    for (const auto& [key, lj] : base.lennard_jones) EXPECT_EQ(set.lennard_jones.at(key).epsilon, lj.epsilon);
}

// Fresh typings of a molecule whose parmchk2 answers vary give one parameter set: the one a
// correct run gives (listing nothing that gaff2.dat has).
TEST(Gaff2Parameters, FreshTypingsAgreeWithACorrectParmchk2Run) {
    const AmberParameterSet correct = frcmod_set(util::read_text_file(ZOLT_TEST_DATA "/thf_parmchk2.frcmod"));
    std::optional<std::string> first;
    // The variation is random, so one agreeing run would prove little. Each build has a cache
    // folder of its own, which forces a real parmchk2 run every time.
    for (int build = 0; build < 5; ++build) {
        const TempCache cache("thf" + std::to_string(build));
        Gaff2Options options;
        options.charges = ChargeMethod::Gasteiger;
        options.cache_folder = cache.path.string();
        const Gaff2Molecule m = type_gaff2_molecule(tetrahydrofuran(), "THF", options);
        EXPECT_EQ(m.ignored_parameters, 0u);
        EXPECT_TRUE(same_entries(frcmod_set(m.parameters), correct)) << m.parameters;
        if (!first) first = m.parameters;
        // The text itself has to match, which is stricter than same_entries: order and number
        // format count too.
        EXPECT_EQ(m.parameters, *first);
    }
}

// The same ethanol whole and cut by the cell's faces types and charges alike.
TEST(Gaff2Model, AMoleculeCutByTheCellIsTypedWhole) {
    for (const ChargeMethod charges : {ChargeMethod::Gasteiger, ChargeMethod::Am1Bcc}) {
        std::vector<System> cells;
        // The first shift keeps the molecule inside the 12 Å cell. The second puts atoms below
        // zero on each axis, for example x = -1.15 + 0.2 = -0.95.
        for (const Eigen::Vector3d shift : {Eigen::Vector3d(5, 5, 5), Eigen::Vector3d(0.2, -0.3, 0.1)}) {
            System cell = System::with_cell(Eigen::Matrix3d::Identity() * 12.0);
            const MoleculeTemplate e = ethanol();
            for (Atom a : e.atoms) {
                a.position += shift;
                cell.atoms.push_back(a);
            }
            cell.bonds = e.bonds;
            wrap(cell);  // the second copy now lies across three faces
            // A new cache for each copy, removed at the end of the iteration; with a shared one
            // the cut copy could be answered by the whole copy's entry.
            const TempCache cache("cut");
            Gaff2Options options;
            options.charges = charges;
            options.cache_folder = cache.path.string();
            assign_gaff2(cell, options);
            cells.push_back(cell);
        }
        for (std::size_t a = 0; a < cells[0].atoms.size(); ++a) {
            EXPECT_EQ(cells[1].atoms[a].atom_type, cells[0].atoms[a].atom_type) << a;
            EXPECT_NEAR(cells[1].atoms[a].charge, cells[0].atoms[a].charge, 1e-6) << a;
        }
    }
}

// A cache entry is used only when it is of this typing scheme and passes the checks of a fresh
// typing; otherwise it is reported, typed again and rewritten.
TEST(Gaff2Typing, UnsoundCacheEntriesAreTypedAgain) {
    const TempCache cache("entries");
    Gaff2Options options;
    options.charges = ChargeMethod::Gasteiger;
    options.cache_folder = cache.path.string();
    const Gaff2Molecule fresh = type_gaff2_molecule(ethanol(), "ETH", options);
    std::string path;
    // One molecule has been typed, so the folder is expected to hold one file and the loop ends
    // with its path.
    for (const auto& entry : fs::directory_iterator(cache.path / "gaff2")) path = entry.path().string();
    const std::string good = util::read_file(path);
    // Changes the first match in a copy of the good entry, so each case has a single defect. If
    // the cache format changes and the text is not found, the check reports it and replace()
    // throws.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Has to print the charge exactly as the cache file does, or replaced() finds no match.
    const std::string first_charge = fmt::format("c3 {}\n", fresh.charges[0]);
    // Each text should trip one check. Ethanol is neutral, so adding 0.5 to one charge makes the
    // sum 0.5; "zz" keeps a valid charge so that only the type is wrong; 1e400 is beyond the range
    // of a double, about 1.8e308.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"an earlier typing scheme", replaced("typing v2;", "typing v1;"), "written for another molecule or typing"},
        {"truncated", good.substr(0, good.find("oh ")), "truncated"},
        {"a NaN charge", replaced(first_charge, "c3 nan\n"), "atom 1 has the charge nan"},
        {"a shifted charge", replaced(first_charge, fmt::format("c3 {}\n", fresh.charges[0] + 0.5)), "charges sum to 0.5"},
        {"an unknown type", replaced(first_charge, fmt::format("zz {}\n", fresh.charges[0])), "type 'zz'"},
        {"an infinite parameter", good + "BOND\nc3-oh  1e400  1.43\n", "'1e400' is not a finite number"},
    };
    for (const auto& c : cases) {
        // The damaged text goes under the good entry's own path, so the lookup finds it and only
        // the checks on its content can turn it down.
        util::write_file_atomic(path, c.text);
        test::LogCapture log;
        const Gaff2Molecule again = type_gaff2_molecule(ethanol(), "ETH", options);
        EXPECT_FALSE(again.from_cache) << c.what;
        EXPECT_EQ(again.types, fresh.types) << c.what;
        ASSERT_FALSE(log.texts().empty()) << c.what;
        const std::string warning = log.texts()[0];
        EXPECT_TRUE(warning.starts_with("GAFF2 cache entry " + path + " is not used (")) << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << c.what << ": " << warning;
        // A hit here shows that the fresh typing replaced the damaged entry instead of only
        // bypassing it.
        EXPECT_TRUE(type_gaff2_molecule(ethanol(), "ETH", options).from_cache) << c.what << ": rewritten";
    }
}

// An ethanol torn in two (its methyl 30 Å away: two radicals to sqm), whose SCF does not
// converge, is charged again from a relaxed geometry, which brings the halves back together.
TEST(Gaff2Typing, ChargesAreRetriedFromARelaxedGeometryWhereSqmFails) {
    const TempCache cache("retry");
    Gaff2Options options;
    // The charge method stays at its default, which has to be one that runs sqm for the retry to
    // be reached.
    options.cache_folder = cache.path.string();
    const Gaff2Molecule whole = type_gaff2_molecule(ethanol(), "ETH", options);
    MoleculeTemplate torn = ethanol();
    // Moves the first carbon and its three hydrogens only. The bond list still joins the halves,
    // which is why the expected types are those of the whole molecule.
    for (std::size_t a : {0, 3, 4, 5}) torn.atoms[a].position.x() -= 30.0;
    Gaff2Options fresh = options;
    // A separate folder keeps the whole molecule's entry from answering for the torn one. It lies
    // inside cache.path, so the same TempCache removes it.
    fresh.cache_folder = (cache.path / "fresh").string();
    test::LogCapture log;
    const Gaff2Molecule retried = type_gaff2_molecule(torn, "ETH", fresh);
    const auto texts = log.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "GAFF2: sqm's SCF did not converge for molecule ETH; trying again from a relaxed geometry");
    EXPECT_EQ(retried.types, whole.types);
    // AM1 charges depend on the geometry, and the relaxed one is not the one built by ethanol(),
    // hence 0.02 and not equality.
    for (std::size_t a = 0; a < whole.charges.size(); ++a) EXPECT_NEAR(retried.charges[a], whole.charges[a], 0.02) << a;
}

}  // namespace
}  // namespace zolt::forcefield
