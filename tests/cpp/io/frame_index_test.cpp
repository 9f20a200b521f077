/*
 * Checks that the byte offsets reported by the frame index for LAMMPS dump and GRO files are true
 * frame starts, and that a read begun at one gives the same data as a read of the whole file. The
 * usual path is to index a file, load it whole as the reference, load it again from an {offset,
 * frame index} pair and compare the two frame by frame. The pair is needed because frame numbers
 * count from the top of the file even when reading begins in the middle. Cut files and wrong
 * offsets cover the failures, down to the message text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <fmt/format.h>

#include "temp_file.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/io/frame_index.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using test::TempFile;

namespace {

std::string file_text(const std::string& path) {
    // Binary mode leaves line ends untranslated, so a position in the returned string equals a
    // byte offset in the file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Byte offsets of the lines that start with `marker`, found by plain string search.
std::vector<std::uint64_t> line_offsets(const std::string& text, const std::string& marker) {
    std::vector<std::uint64_t> out;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, marker.size(), marker) == 0) out.push_back(at);
        // After the last line end, find returns npos and npos + 1 wraps to 0, so without this exit
        // the loop would start over at the top forever.
        if (text.find('\n', at) == std::string::npos) break;
    }
    return out;
}

// Frame `f` of `whole` and frame `k` of `part` hold the same positions and cell.
void expect_same_frame(const Trajectory& whole, std::size_t f, const Trajectory& part, std::size_t k) {
    // Positions are one flat array of three numbers per atom, so frame k fills [k * n, (k + 1) *
    // n); cells take nine numbers per frame in the same way. Values are compared exactly, since
    // both loads parse the same text.
    const std::size_t n = 3 * whole.n_atoms;
    // The atom counts must agree first, because n comes from `whole` and is also used to step
    // through `part`.
    ASSERT_EQ(part.n_atoms, whole.n_atoms);
    EXPECT_TRUE(std::equal(part.positions.begin() + k * n, part.positions.begin() + (k + 1) * n,
                           whole.positions.begin() + f * n));
    EXPECT_TRUE(std::equal(part.cells.begin() + k * 9, part.cells.begin() + (k + 1) * 9, whole.cells.begin() + f * 9));
    // Slot k of a partial load must still carry the frame's number in the file, not its position
    // in the load.
    EXPECT_EQ(part.frame_index[k], whole.frame_index[f]);
}

}  // namespace

TEST(FrameIndex, DumpOffsetsAreTheTimestepLinesAndReadingStartsThere) {
    for (const char* name : {"lj_small_wrapped.dump", "lj_small_triclinic.dump"}) {
        const std::string path = test::data_file(name);
        const auto index = io::index_lammps_dump(path);
        const auto whole = io::read_lammps_dump(path);
        const auto expected = line_offsets(file_text(path), "ITEM: TIMESTEP");
        ASSERT_EQ(index.size(), whole.n_frames) << name;
        for (std::size_t f = 0; f < index.size(); ++f) {
            EXPECT_EQ(index[f].offset, expected[f]);
            EXPECT_EQ(index[f].n_atoms, whole.n_atoms);
            // One frame read from its offset, and a stepped range from there to the end.
            const auto one = io::read_lammps_dump(path, FrameRange::make(f, f + 1, 1), nullptr, {index[f].offset, f});
            ASSERT_EQ(one.n_frames, 1u);
            expect_same_frame(whole, f, one, 0);
            // With step 2 from f the kept frames are f, f + 2, f + 4 and so on, so slot k holds
            // frame f + 2k: for f = 1, slot 2 is frame 5.
            const auto rest = io::read_lammps_dump(path, FrameRange::make(f, std::nullopt, 2), nullptr, {index[f].offset, f});
            for (std::size_t k = 0; k < rest.n_frames; ++k) expect_same_frame(whole, f + 2 * k, rest, k);
        }
    }
}

TEST(FrameIndex, DumpWithUnsortedIdsReadFromAnOffsetKeepsTheIdOrder) {
    const std::string path = test::example_file("chains_unsorted.dump");
    const auto index = io::index_lammps_dump(path);
    const auto whole = io::read_lammps_dump(path);
    // The end of the range is exclusive, so 6 to 9 keeps frames 6, 7 and 8, and the offset passed
    // is that of the first of them.
    const auto part = io::read_lammps_dump(path, FrameRange::make(6, 9, 1), nullptr, {index[6].offset, 6});
    ASSERT_EQ(part.n_frames, 3u);
    for (std::size_t k = 0; k < 3; ++k) expect_same_frame(whole, 6 + k, part, k);
    // Images hold three integers per atom per frame, so the slice for frames 6 to 8 runs from 6 *
    // 3 * n_atoms to 9 * 3 * n_atoms.
    EXPECT_EQ(part.images, std::vector<std::int32_t>(whole.images.begin() + 6 * 3 * whole.n_atoms,
                                                     whole.images.begin() + 9 * 3 * whole.n_atoms));
    ASSERT_EQ(part.atoms.size(), whole.atoms.size());
    // The molecule at each atom slot must not depend on which frame the load began with.
    for (std::size_t i = 0; i < part.atoms.size(); ++i) EXPECT_EQ(part.atoms[i].molecule, whole.atoms[i].molecule);
}

TEST(FrameIndex, DumpEndingInsideAFrameNamesIt) {
    const std::string frame = "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 1\n0 1\n0 1\n"
                              "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 1 0.5 0.5 0.5\n";
    // The stray line between the frames belongs to neither of them. It is 20 bytes long with its
    // line end, so the second frame starts at frame.size() + 20.
    const TempFile whole(frame + "text between frames\n" + frame);
    const auto index = io::index_lammps_dump(whole.path());
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[1].offset, frame.size() + 20);
    // The last 16 bytes are the whole line "2 1 0.5 0.5 0.5" with its line end, so the second
    // frame announces two atoms and holds one. Frame indices count from 0, hence "frame index 1"
    // in the message.
    const TempFile cut(frame + frame.substr(0, frame.size() - 16));
    try {
        io::index_lammps_dump(cut.path());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "File ends inside frame index 1 (expected an atom line)");
    }
    EXPECT_THROW(io::index_lammps_dump(whole.path() + ".missing"), Error);
}

TEST(FrameIndex, GroOffsetsFollowTheLineCountsAndReadingStartsThere) {
    const std::string path = test::data_file("water_3frames.gro");
    const std::string text = file_text(path);
    const auto index = io::index_trajectory(path);
    const auto whole = io::read_gro_trajectory(path);
    ASSERT_EQ(index.size(), 3u);
    ASSERT_EQ(whole.n_frames, 3u);
    // Frame f starts after f (atoms + 3) lines.
    std::size_t at = 0, line = 0;
    for (std::size_t f = 0; f < 3; ++f) {
        // The 3 lines besides the atoms are the title, the atom count and the box. `at` and `line`
        // carry over between frames, so with 2652 atoms the walk stops after 0, 2655 and 5310
        // lines.
        while (line < f * (whole.n_atoms + 3)) {
            at = text.find('\n', at) + 1;
            ++line;
        }
        EXPECT_EQ(index[f].offset, at);
        EXPECT_EQ(index[f].n_atoms, whole.n_atoms);
        const auto part = io::read_gro_trajectory(path, FrameRange::make(f, std::nullopt, 1), nullptr, {index[f].offset, f});
        ASSERT_EQ(part.n_frames, 3 - f);
        for (std::size_t k = 0; k < part.n_frames; ++k) expect_same_frame(whole, f + k, part, k);
    }
    // A frame cut short is an error of the index and of the reader alike, naming the frame.
    std::size_t cut_at = 0;  // after the title, the count and five atom lines
    for (int k = 0; k < 7; ++k) cut_at = text.find('\n', cut_at) + 1;
    // The cut piece follows three whole frames, so it is frame index 3, and with five atom lines
    // present the sixth is the first one missing.
    const TempFile cut(text + text.substr(0, cut_at), ".gro");
    // Two lambdas have different types, so both are wrapped in std::function to share one list.
    for (const auto& read : {std::function<void()>([&] { io::index_trajectory(cut.path()); }),
                             std::function<void()>([&] { io::read_gro_trajectory(cut.path()); })}) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "File ends inside frame index 3 (expected atom line 6 of 2652)");
        }
    }
}

// Offsets come from the index; one that is not where the frame of the given index starts is
// refused instead of reading other frames under wrong numbers.
TEST(FrameIndex, OffsetsThatStartNoFrameOrAnotherFrameAreRefused) {
    const std::string dump = test::data_file("lj_small_wrapped.dump"), gro = test::data_file("water_3frames.gro");
    const auto dump_index = io::index_lammps_dump(dump), gro_index = io::index_gro_trajectory(gro);
    // An offset can fail in two ways: it is no frame start (3 bytes into the marker line, or 2
    // bytes before it), or it starts a different frame than the index claims, as 0 does for index
    // 2. GRO has no marker line to look for, so there the message speaks of the start of a line.
    const struct { std::string path; io::FrameStart from; std::string message; } cases[] = {
        {dump, {dump_index[1].offset + 3, 1}, fmt::format("Byte offset {} is not the start of a frame (an \"ITEM: TIMESTEP\" line)",
                                                          dump_index[1].offset + 3)},
        {dump, {dump_index[1].offset - 2, 1}, fmt::format("Byte offset {} is not the start of a frame (an \"ITEM: TIMESTEP\" line)",
                                                          dump_index[1].offset - 2)},
        {gro, {gro_index[1].offset + 5, 1},
         fmt::format("Byte offset {} of \"{}\" is not the start of a line, so no frame starts there", gro_index[1].offset + 5, gro)},
        {dump, {0, 2}, "Byte offset 0 is where frame index 0 starts, not frame index 2: take the offset of that frame from the "
                       "frame index"},
    };
    for (const auto& c : cases) {
        try {
            analysis::load_trajectory(c.path, FrameRange::make(c.from.index, std::nullopt, 1), nullptr, c.from);
            ADD_FAILURE() << "no error: " << c.from.offset;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// After a start at an offset, line numbers in messages still count from the top of the file.
TEST(FrameIndex, LineNumbersCountFromTheTopAfterAnOffset) {
    const std::string frame = "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX BOUNDS pp pp pp\n0 1\n0 1\n0 1\n"
                              "ITEM: ATOMS id type x y z\n";
    const TempFile file(frame + "1 1 0 0 0\n" + frame + "1 1 0 x 0\n", ".dump");
    // Indexing succeeds although a coordinate does not parse; the error appears when the frame is
    // read.
    const auto index = io::index_lammps_dump(file.path());
    ASSERT_EQ(index.size(), 2u);
    try {
        io::read_lammps_dump(file.path(), FrameRange::make(1, std::nullopt, 1), nullptr, {index[1].offset, 1});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(error_messages(e).back(), fmt::format("while reading \"{}\", line 20: \"1 1 0 x 0\"", file.path()));
    }
}
