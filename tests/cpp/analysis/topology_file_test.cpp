/*
 * Loads trajectories together with a second file that describes their atoms and checks what the
 * merged result carries: molecule ids, masses, elements, residue names and bonds, with the
 * positions still those of the trajectory. The inputs are example files or small frames that
 * bare_dump writes into temporary files. The merged atoms are read directly or through a
 * SelectionEngine, and refusals go through load_error, which turns an Error into text to search.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../io/temp_file.hpp"
#include "zolt/analysis/selection.hpp"
#include "zolt/analysis/topology_file.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using test::TempFile;

namespace {

// Gives both outcomes as text: the message of the Error, or "no error" after a load that succeeds.
// Another kind of exception passes through to the test.
std::string load_error(const std::string& trajectory, const std::string& topology) {
    try {
        analysis::load_trajectory(trajectory, {}, nullptr, {}, topology);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// A dump frame of atoms with the given ids and no molecule column.
std::string bare_dump(std::initializer_list<int> ids) {
    std::string atoms;
    for (int id : ids) atoms += fmt::format("{} 1 0.5 0.5 0.5\n", id);
    return fmt::format("ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n{}\nITEM: BOX BOUNDS pp pp pp\n0 5\n0 5\n0 5\n"
                       "ITEM: ATOMS id type x y z\n{}",
                       ids.size(), atoms);
}

}  // namespace

TEST(TopologyFile, DataFileGivesABareDumpItsMoleculesAndBonds) {
    // The chains run's dump carries molecules itself: the data file's must be the same.
    const Trajectory plain = analysis::load_trajectory(test::example_file("chains_unsorted.dump"));
    const Trajectory typed = analysis::load_trajectory(test::example_file("chains_unsorted.dump"), {}, nullptr, {},
                                                       test::example_file("chains.data"));
    ASSERT_EQ(typed.atoms.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(typed.atoms[i].molecule, plain.atoms[i].molecule);
        EXPECT_EQ(typed.atoms[i].type_id, plain.atoms[i].type_id);
        // Atoms stand in id order, so index 0 holds id 1.
        EXPECT_EQ(typed.atoms[i].id, i + 1);
        EXPECT_DOUBLE_EQ(typed.atoms[i].mass, 1.0);
    }
    // 20 chains of ten atoms with nine bonds each make 180 bonds, and molecule 3 then covers
    // indices 20 to 29.
    EXPECT_EQ(typed.bonds.size(), 180u);
    EXPECT_EQ(typed.positions, plain.positions);
    EXPECT_EQ(analysis::SelectionEngine(typed.atoms).select("mol 3 and type 1"), (analysis::Selection{20, 29}));
}

TEST(TopologyFile, Mol2GivesElementsResiduesAndMolecules) {
    // Nine atoms without ids: matched by order.
    const TempFile dump(bare_dump({1, 2, 3, 4, 5, 6, 7, 8, 9}), ".dump");
    // The dump has type numbers and no names, so the elements and the residue name below must come
    // from the mol2 file.
    const Trajectory t = analysis::load_trajectory(dump.path(), {}, nullptr, {}, test::example_file("ethanol.mol2"));
    const analysis::SelectionEngine engine(t.atoms);
    EXPECT_EQ(engine.select("element O"), (analysis::Selection{2}));
    EXPECT_EQ(engine.select("resname ethanol and element C"), (analysis::Selection{0, 1}));
    EXPECT_EQ(engine.select("mol 1").size(), 9u);
    EXPECT_EQ(t.bonds.size(), 8u);
}

TEST(TopologyFile, MismatchedAtomsNameBothFiles) {
    const TempFile three(bare_dump({1, 2, 3}), ".dump");
    // Three atoms, as in the data file, so the count agrees and the comparison reaches the ids,
    // where 4 meets 3.
    const TempFile other_ids(bare_dump({1, 2, 4}), ".dump");
    const TempFile data("t\n\n3 atoms\n\nAtoms # atomic\n\n1 1 0 0 0\n2 1 0 0 0\n3 1 0 0 0\n", ".data");
    const std::string chains = test::example_file("chains.data");

    const std::string count = load_error(three.path(), chains);
    EXPECT_NE(count.find("holds 200 atoms"), std::string::npos) << count;
    EXPECT_NE(count.find(chains), std::string::npos) << count;
    EXPECT_NE(count.find(three.path()), std::string::npos) << count;

    const std::string ids = load_error(other_ids.path(), data.path());
    EXPECT_NE(ids.find("atom id 4"), std::string::npos) << ids;
    EXPECT_NE(ids.find("atom id 3"), std::string::npos) << ids;
    EXPECT_NE(ids.find(data.path()), std::string::npos) << ids;
    EXPECT_NE(ids.find(other_ids.path()), std::string::npos) << ids;

    // The same dump loads with a data file that fits it, so the refusal above was due to the atom
    // count.
    EXPECT_EQ(load_error(three.path(), data.path()), "no error");
}
