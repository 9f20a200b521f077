/*
 * Checks the bridge between builder records and the UFF force field: conversion, typing,
 * minimisation and the write-back of positions. The helpers turn a test molecule into either kind
 * of builder record, a periodic System or an open MoleculeTemplate, and the tests judge a
 * relaxation by converting the record again and comparing serial energies before and after. Fields
 * other than positions are compared to show that they pass through unchanged. The last test pins
 * the preset settings and what is refused.
 */
#include <gtest/gtest.h>

#include "ff_test_support.hpp"
#include "log_capture.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/system.hpp"
#include "zolt/util/error.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

// The element symbol is stored exactly as given, so a test can pass a lower-case or unknown one.
// The residue name is the same for each atom and is read back after minimisation to show that it
// was kept.
zolt::Atom builder_atom(const std::string& element, const Vec3& position, double charge) {
    zolt::Atom a;
    a.element = element;
    a.res_name = "ETH";
    a.atom_type = "XX";
    a.res_id = 1;
    a.position = position;
    a.charge = charge;
    a.formal_charge = 0.0f;
    return a;
}

// Builder records of the given molecule mol.
template <typename Record>
void fill(Record& record, const TestMolecule& mol) {
    // Elements, positions and charges are read with the same index, so the three lists must be
    // equally long.
    for (std::size_t a = 0; a < mol.elements.size(); ++a) {
        record.atoms.push_back(builder_atom(mol.elements[a], mol.positions[a], mol.charges[a]));
        record.atoms.back().id = a;
    }
    // Bond indices are copied without an offset, so the record has to be empty on entry; otherwise
    // they would point at atoms that were there before.
    for (const TypedBond& b : mol.bonds) record.bonds.push_back({b.i, b.j, static_cast<double>(b.order)});
}

// The cell vectors are the columns. The matrix is upper triangular and not symmetric, with volume
// 14 * 13 * 13.5 = 2457, so a swap of rows and columns changes the cell and shows up in the tests.
Eigen::Matrix3d sheared_box() {
    Eigen::Matrix3d m;
    m.col(0) = Vec3(14, 0, 0);
    m.col(1) = Vec3(5, 13, 0);
    m.col(2) = Vec3(-3, 2, 13.5);
    return m;
}

}  // namespace

TEST(RelaxBridge, ConversionKeepsOrderChargesAndOrders) {
    std::vector<zolt::Atom> atoms{builder_atom("c", {0, 0, 0}, -0.2), builder_atom("Cl", {1.8, 0, 0}, 0.2),
                                  builder_atom("Qq", {0, 2, 0}, 0.0)};
    std::vector<zolt::Bond> bonds{{0, 1, 1.5}, {0, 2, 1.0}};
    const auto [ff_atoms, ff_bonds] = convert_to_uff_data(atoms, bonds);
    ASSERT_EQ(ff_atoms.size(), 3u);
    EXPECT_EQ(ff_atoms[0].element, 6u);  // symbols are upper-cased for the lookup
    EXPECT_EQ(ff_atoms[1].element, 17u);
    EXPECT_EQ(ff_atoms[2].element, 0u);  // unknown symbol
    EXPECT_EQ(ff_atoms[1].charge, 0.2);
    EXPECT_EQ(ff_atoms[1].position, Vec3(1.8, 0, 0));
    // The order goes from double to float; 1.5 is exact in both, so plain equality holds.
    EXPECT_EQ(ff_bonds[0].order, 1.5f);
    EXPECT_EQ(ff_bonds[1].j, 2u);

    zolt::MoleculeTemplate molecule{atoms, bonds};
    const TypedSystem open = as_uff_system(molecule);
    EXPECT_FALSE(open.cell.periodic());
    EXPECT_EQ(open.atoms[2].uff_type, "X_");
    EXPECT_EQ(open.atoms[0].uff_type, "C_1");  // two bond entries

    zolt::System box = zolt::System::with_cell(sheared_box());
    box.atoms = atoms;
    box.bonds = bonds;
    const TypedSystem periodic = as_uff_system(box);
    EXPECT_TRUE(periodic.cell.periodic());
    // Read by rows instead, this vector would come out as (0, 13, 2).
    EXPECT_EQ(periodic.cell.matrix.col(1), Vec3(5, 13, 0));  // columns stay the cell vectors

    // Three atoms have indices 0 to 2, so a bond to 3 is one past the end and the conversion
    // throws.
    molecule.bonds.push_back({0, 3, 1.0});
    EXPECT_THROW(as_uff_system(molecule), zolt::Error);
}

TEST(RelaxBridge, MinimizeRelaxesAPeriodicSystemInPlace) {
    const UnitCell cell = UnitCell::new_triclinic(sheared_box());
    const TestMolecule mol = ethanol_copies(8, cell, sheared_box() * 1.2, 51);
    zolt::System system = zolt::System::with_cell(sheared_box());
    fill(system, mol);
    const zolt::System before = system;
    // Both energies use the cutoff given to the minimiser, 6.0, so their difference comes from the
    // moved atoms alone.
    const double e_before = as_uff_system(before).compute_forces_serial(6.0).total;

    minimize(system, relaxation_settings({.steps = 300, .threshold = 1.0, .num_threads = 2, .cutoff = 6.0,
                                          .history_size = 10, .verbose = false}));

    const double e_after = as_uff_system(system).compute_forces_serial(6.0).total;
    EXPECT_LT(e_after, e_before - 10.0);
    for (std::size_t a = 0; a < system.atoms.size(); ++a) {
        // In a sheared cell, being inside can't be read from x, y and z separately. The inverse
        // cell gives fractional coordinates, which must lie in [0, 1) after wrapping.
        const Vec3 f = system.inv_cell * system.atoms[a].position;
        EXPECT_TRUE((f.array() >= 0.0).all() && (f.array() < 1.0).all()) << a;
        EXPECT_EQ(system.atoms[a].charge, before.atoms[a].charge);
        EXPECT_EQ(system.atoms[a].res_name, "ETH");
        EXPECT_EQ(system.atoms[a].element, before.atoms[a].element);
    }
    EXPECT_EQ(system.bonds.size(), before.bonds.size());
    // Exact equality: the minimisation moves atoms and leaves the cell as it was.
    EXPECT_EQ(system.cell, before.cell);
}

TEST(RelaxBridge, TemplatesRelaxInOpenSpace) {
    TestMolecule mol = ethanol();
    jitter(mol.positions, 0.2, 52);
    for (auto& p : mol.positions) p += Vec3(40, -30, 25);  // far from any box: no wrapping
    zolt::MoleculeTemplate molecule;
    fill(molecule, mol);
    const double e_before = as_uff_system(molecule).compute_forces_serial(6.0).total;
    relax_template(molecule, template_relaxation());
    EXPECT_LT(as_uff_system(molecule).compute_forces_serial(6.0).total, e_before - 1.0);
    // The molecule was shifted by 40 along x, so a value above 35 shows that it was neither
    // wrapped nor moved back to the origin.
    EXPECT_GT(molecule.atoms[0].position.x(), 35.0);
}

TEST(RelaxBridge, CallerSettingsAndRefusals) {
    const UffOptimizer build = build_command_relaxation();
    EXPECT_EQ(build.max_iterations, 1000u);
    EXPECT_EQ(build.threshold, 1.0);
    EXPECT_EQ(build.num_threads, 0u);
    EXPECT_EQ(build.cutoff, 6.0);
    EXPECT_EQ(build.history_size, 10u);
    EXPECT_EQ(build.max_step, 0.2);
    EXPECT_FALSE(build.verbose);
    const UffOptimizer templates = template_relaxation();
    EXPECT_EQ(templates.max_iterations, 500u);
    EXPECT_EQ(templates.threshold, 0.1);
    EXPECT_EQ(templates.history_size, 10u);
    EXPECT_EQ(templates.max_step, 0.2);

    // An empty system returns at once and prints nothing, even verbose; history_size 0 is refused first.
    zolt::System empty = zolt::System::with_cell(Eigen::Matrix3d::Identity() * 20);
    LogCapture capture;
    // Verbose is on so that the silence checked below comes from the system being empty and not
    // from a quiet setting.
    RelaxRequest request{.steps = 100, .threshold = 1.0, .num_threads = 0, .cutoff = 6.0, .history_size = 10, .verbose = true};
    minimize(empty, relaxation_settings(request));
    EXPECT_TRUE(capture.lines().empty());
    request.history_size = 0;
    // The system is still empty, so this throw also shows that the history size is checked before
    // the early return.
    EXPECT_THROW(minimize(empty, relaxation_settings(request)), zolt::Error);
    zolt::MoleculeTemplate molecule;
    UffOptimizer zero = templates;
    zero.history_size = 0;
    EXPECT_THROW(relax_template(molecule, zero), zolt::Error);
}
