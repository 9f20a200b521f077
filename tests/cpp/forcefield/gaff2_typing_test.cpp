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
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/forcefield/gaff2_typing.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield {
namespace {

namespace fs = std::filesystem;

Atom atom(const char* element, double x, double y, double z, float formal = 0.0f) {
    Atom a;
    a.element = element;
    a.position = {x, y, z};
    a.formal_charge = formal;
    return a;
}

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

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(Gaff2Typing, TypesEthanolAndReusesTheCache) {
    const TempCache cache;
    Gaff2Options options;
    options.charges = ChargeMethod::Gasteiger;
    options.cache_folder = cache.path.string();
    const Gaff2Molecule first = type_gaff2_molecule(ethanol(), "ETH", options);
    EXPECT_EQ(first.types, (std::vector<std::string>{"c3", "c3", "oh", "hc", "hc", "hc", "h1", "h1", "ho"}));
    EXPECT_FALSE(first.from_cache);
    EXPECT_NEAR(std::accumulate(first.charges.begin(), first.charges.end(), 0.0), 0.0, 1e-12);
    EXPECT_LT(first.charges[2], -0.3);  // the hydroxyl oxygen

    test::LogCapture log;
    const Gaff2Molecule second = type_gaff2_molecule(ethanol(), "ETH", options);
    EXPECT_TRUE(second.from_cache);
    EXPECT_EQ(second.types, first.types);
    EXPECT_EQ(second.charges, first.charges);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.texts()[0].starts_with("GAFF2 types and charges of ETH taken from the cache")) << log.texts()[0];

    // Other charges are another cache entry.
    options.charges = ChargeMethod::Am1Bcc;
    const Gaff2Molecule bcc = type_gaff2_molecule(ethanol(), "ETH", options);
    EXPECT_FALSE(bcc.from_cache);
    EXPECT_EQ(bcc.types, first.types);
    EXPECT_NEAR(bcc.charges[8], 0.398, 0.02);  // the AM1-BCC hydroxyl hydrogen
    EXPECT_NEAR(std::accumulate(bcc.charges.begin(), bcc.charges.end(), 0.0), 0.0, 1e-12);
}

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
    methyl.atoms = {atom("C", 0, 0, 0), atom("H", 1.08, 0, 0), atom("H", -0.54, 0.935, 0), atom("H", -0.54, -0.935, 0)};
    methyl.bonds = {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}};
    Gaff2Options bcc = options;
    bcc.charges = ChargeMethod::Am1Bcc;
    const std::string failed = error_of([&] { type_gaff2_molecule(methyl, "CH3", bcc); });
    EXPECT_TRUE(failed.starts_with("GAFF2 typing of molecule CH3 failed: antechamber failed (exit status 1):")) << failed;
    EXPECT_NE(failed.find("The number of electrons is odd"), std::string::npos) << failed;
    EXPECT_NE(failed.find("sqm.out ends:"), std::string::npos) << failed;
    EXPECT_NE(failed.find("odd number of electrons"), std::string::npos) << failed;

    // Without AmberTools the message says how to install it; nothing falls back to UFF.
    const ScopedEnv path("PATH", "/nonexistent");
    const ScopedEnv home("AMBERHOME", nullptr);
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
    EXPECT_EQ(system.atoms[9].atom_type, "c3");
    EXPECT_EQ(system.atoms[11].atom_type, "oh");
    EXPECT_EQ(system.atoms[18].atom_type, "OW");
    const ForceFieldModel m = gaff2_model(system);
    EXPECT_EQ(m.bonds.size(), 16u + 3u);  // the water's H-H bond holds its angle
    EXPECT_EQ(m.harmonic_angles.size(), 2u * 13u);
    EXPECT_EQ(m.torsions.size(), 2u * 12u);
    EXPECT_TRUE(m.impropers.empty());
    ASSERT_EQ(m.rigid_molecules.size(), 1u);
    EXPECT_EQ(m.rigid_molecules[0], (std::vector<std::size_t>{18, 19, 20}));
    // c3-c3 of gaff2.dat: 228.89 kcal/mol/Å², 1.5354 Å; OW-HW of TIP3P: 553, 0.9572.
    EXPECT_DOUBLE_EQ(m.bonds[0].k, 228.89);
    EXPECT_DOUBLE_EQ(m.bonds[0].r0, 1.5354);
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

}  // namespace
}  // namespace zolt::forcefield
