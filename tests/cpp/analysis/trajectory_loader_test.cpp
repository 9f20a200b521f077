/*
 * Checks how load_trajectory picks a reader from the file name, what atom records it takes from
 * the first frame, and which files it refuses. Good inputs are data files or a two-atom gro text,
 * while the refused texts go through load_error, which writes them to a temporary file and returns
 * the message.
 */
#include <gtest/gtest.h>

#include "../io/temp_file.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using test::TempFile;

namespace {

// The suffix matters as much as the text, since the file name decides which reader sees it. The
// temporary file has to outlive the load, so it is made outside the try block.
std::string load_error(const std::string& text, const char* suffix) {
    const TempFile file(text, suffix);
    try {
        analysis::load_trajectory(file.path());
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// One whole frame, ending in a newline, so that copies can be joined into a file of several
// frames.
const char* kGroFrame =
    "w\n    2\n    1SOL     OW    1   0.100   0.200   0.300\n    1SOL    HW1    2   0.400   0.500   0.600\n   1.0 2.0 3.0\n";

}  // namespace

TEST(TrajectoryLoader, DumpRecordsComeFromTheFirstFrame) {
    const auto t = analysis::load_trajectory(test::data_file("lj_small_wrapped.dump"));
    EXPECT_EQ(t.n_frames, 6u);
    EXPECT_EQ(t.n_atoms, 256u);
    ASSERT_EQ(t.atoms.size(), 256u);
    // "1 1 1.26398 18.9807 2.74118" is the first atom line.
    EXPECT_EQ(t.positions[0], 1.26398);
    for (std::size_t i = 0; i < t.atoms.size(); ++i) {
        EXPECT_EQ(t.atoms[i].index, i);
        EXPECT_EQ(t.atoms[i].res_name, "UNK");
        // Without an element column the type number stands in as the element, so type 2 gives "2".
        EXPECT_EQ(t.atoms[i].element, std::to_string(t.atoms[i].type_id));
    }
    const auto named = analysis::load_trajectory(test::data_file("lj_small_scaled_element.dump"));
    EXPECT_EQ(named.atoms[0].element, named.atoms[0].type_id == 1 ? "Ar" : "Kr");
}

TEST(TrajectoryLoader, GroIsChosenByNameInAnyCase) {
    const TempFile file(std::string(kGroFrame) + kGroFrame, ".GRO");
    const auto t = analysis::load_trajectory(file.path());
    EXPECT_EQ(t.n_frames, 2u);
    EXPECT_EQ(t.n_atoms, 2u);
    // The element is derived from the atom name HW1, and the type stays 0 because gro has no type
    // column.
    EXPECT_EQ(t.atoms[1].element, "H");
    EXPECT_EQ(t.atoms[1].type_id, 0u);
    // Lengths are multiplied by ten on reading: z of the second atom goes from 0.600 to 6.0, and
    // the last box edge from 3.0 to 30.0.
    EXPECT_NEAR(t.positions[5], 6.0, 1e-12);
    EXPECT_EQ(t.cells[8], 30.0);
}

TEST(TrajectoryLoader, RefusesFilesWithoutUsableFrames) {
    const std::string gro_no_box = "w\n    2\n    1SOL     OW    1   0.100   0.200   0.300\n    1SOL    HW1    2   0.400   0.500   0.600\n";
    // The second atom line stops after x: 20 characters of names and numbers, 8 of x and the
    // newline make the 29 bytes of the message, where three coordinates need 20 + 3 x 8 = 44.
    const std::string gro_short_line = "w\n    2\n    1SOL     OW    1   0.100   0.200   0.300\n    1SOL    HW1    2   0.400\n   1.0 2.0 3.0\n";
    const struct { std::string text; const char* suffix; const char* message; } cases[] = {
        {gro_no_box, ".gro", "File ends inside frame index 0 (expected the box line)"},
        {"", ".xyz", "No frames found in LAMMPS dump file"},
        {"not a dump\n", ".dump", "No frames found in LAMMPS dump file"},
        // The second atom line carries no coordinates: positions would shift against the records.
        {gro_short_line, ".gro", "Atom line 2 of the frame index 0 is too short to hold coordinates (29 bytes, need 44)"},
        {std::string(kGroFrame) + "w\n    1\n    1SOL     OW    1   0.100   0.200   0.300\n 1 1 1\n", ".gro",
         "The frame index 1 holds 1 atoms, but the first frame holds 2"},
        {"ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX\n0 1\n0 1\n0 1\nITEM: ATOMS id type x y z\n1 1 0 0 0\n2 1 0 0 0\n"
         "ITEM: TIMESTEP\n1\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX\n0 1\n0 1\n0 1\nITEM: ATOMS id type x y z\n1 1 0 0 0\n",
         ".dump", "The frame index 1 holds 1 atoms, but the first frame holds 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(load_error(c.text, c.suffix), c.message) << c.text;
}
