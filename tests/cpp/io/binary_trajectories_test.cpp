// DCD, XTC and TRR files written by LAMMPS and GROMACS, read against the text files of the same
// frames, and gzip-compressed text read against the plain text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <zlib.h>

#include "temp_file.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/io/binary_input.hpp"
#include "zolt/io/frame_index.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

using namespace zolt;
using test::TempFile;

namespace {

std::string bytes_of(const std::string& path) { return util::read_file(path); }

// The largest coordinate difference between two trajectories of the same shape.
double largest_difference(const Trajectory& a, const Trajectory& b) {
    EXPECT_EQ(a.n_frames, b.n_frames);
    EXPECT_EQ(a.n_atoms, b.n_atoms);
    double worst = 0.0;
    for (std::size_t k = 0; k < std::min(a.positions.size(), b.positions.size()); ++k) {
        worst = std::max(worst, std::abs(a.positions[k] - b.positions[k]));
    }
    return worst;
}

double largest_cell_difference(const Trajectory& a, const Trajectory& b) {
    double worst = 0.0;
    for (std::size_t k = 0; k < std::min(a.cells.size(), b.cells.size()); ++k) worst = std::max(worst, std::abs(a.cells[k] - b.cells[k]));
    return worst;
}

std::string load_error(const std::string& path) {
    try {
        analysis::load_trajectory(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

std::string gzip(const std::string& text) {
    uLongf size = compressBound(text.size()) + 64;
    std::string out(size, '\0');
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // gzip wrapper
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

}  // namespace

TEST(Dcd, LammpsDcdEqualsTheTextDumpOfTheSameFrames) {
    const Trajectory dcd = analysis::load_trajectory(test::data_file("chains.dcd"));
    const Trajectory text = analysis::load_trajectory(test::data_file("chains_dcd_run.dump"));
    EXPECT_EQ(dcd.n_frames, 11u);
    EXPECT_EQ(dcd.n_atoms, 200u);
    // The dump prints six significant digits (11.5626: 5e-5 apart); the DCD holds 32-bit floats.
    EXPECT_LT(largest_difference(dcd, text), 1e-4);
    EXPECT_LT(largest_cell_difference(dcd, text), 1e-12);  // a 12 σ cube in both
    EXPECT_EQ(dcd.continuity, Continuity::wrapped);
}

TEST(Dcd, TheOtherByteOrderReadsAlike) {
    // Every 4-byte word swapped: markers, header integers, floats; the cell's doubles as 8 bytes.
    std::string bytes = bytes_of(test::data_file("chains.dcd"));
    const auto swap4 = [&](std::size_t at) { std::reverse(bytes.begin() + at, bytes.begin() + at + 4); };
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::uint32_t length;
        std::memcpy(&length, bytes.data() + at, 4);
        swap4(at);
        if (length == 48) {
            for (std::size_t k = 0; k < 6; ++k) std::reverse(bytes.begin() + at + 4 + 8 * k, bytes.begin() + at + 12 + 8 * k);
        } else if (length == 84) {  // "CORD", then 20 integers
            for (std::size_t k = 4; k < length; k += 4) swap4(at + 4 + k);
        } else if (length == 164) {  // the title: a count, then text
            swap4(at + 4);
        } else {
            for (std::size_t k = 0; k < length; k += 4) swap4(at + 4 + k);
        }
        swap4(at + 4 + length);
        at += 8 + length;
    }
    const TempFile swapped(bytes, ".dcd");
    const Trajectory a = analysis::load_trajectory(swapped.path());
    const Trajectory b = analysis::load_trajectory(test::data_file("chains.dcd"));
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.cells, b.cells);

    // Record markers of 8 bytes, as some older builds write them.
    const std::string original = bytes_of(test::data_file("chains.dcd"));
    std::string wide;
    for (std::size_t at = 0; at < original.size();) {
        std::uint32_t length;
        std::memcpy(&length, original.data() + at, 4);
        const std::string marker = original.substr(at, 4) + std::string(4, '\0');
        wide += marker + original.substr(at + 4, length) + marker;
        at += 8 + length;
    }
    const TempFile wide_file(wide, ".dcd");
    EXPECT_EQ(analysis::load_trajectory(wide_file.path()).positions, b.positions);
}

TEST(Dcd, TruncatedAndCorruptFilesNameFileAndFrame) {
    const std::string bytes = bytes_of(test::data_file("chains.dcd"));
    const std::size_t header = 276, frame = 2480;  // 92 + 172 + 12; cell record + 3 x (8 + 800)
    const TempFile cut(bytes.substr(0, header + 3 * frame + 100), ".dcd");
    const std::string truncated = load_error(cut.path());
    EXPECT_NE(truncated.find(cut.path()), std::string::npos) << truncated;
    EXPECT_NE(truncated.find("ends inside frame index 3"), std::string::npos) << truncated;
    EXPECT_THROW(io::index_trajectory(cut.path()), Error);

    std::string corrupt = bytes;
    corrupt[header + 2 * frame + 56] = 0x7f;  // the x record's marker of frame 2
    const TempFile bad(corrupt, ".dcd");
    const std::string message = load_error(bad.path());
    EXPECT_NE(message.find("frame index 2: a record marker announces"), std::string::npos) << message;

    const TempFile not_dcd("hello, this is no trajectory", ".dcd");
    EXPECT_NE(load_error(not_dcd.path()).find("not a DCD file"), std::string::npos);
}

TEST(GromacsBinary, XtcAndTrrEqualTheGroOfTheSameFramesWithinTheirPrecision) {
    const Trajectory gro = analysis::load_trajectory(test::data_file("water_3frames.gro"));
    const Trajectory xtc = analysis::load_trajectory(test::data_file("water_3frames.xtc"));
    const Trajectory trr = analysis::load_trajectory(test::data_file("water_3frames.trr"));
    ASSERT_EQ(gro.n_frames, 3u);
    // The .gro prints 0.001 nm; XTC keeps 0.001 nm (its precision 1000), so both round the same
    // coordinate to that grid and differ by at most one step of 0.01 Å; TRR holds full floats,
    // within half a .gro step.
    EXPECT_LE(largest_difference(xtc, gro), 0.01 + 1e-6);
    EXPECT_LE(largest_difference(trr, gro), 0.005 + 1e-6);
    EXPECT_LT(largest_cell_difference(xtc, gro), 1e-5);
    EXPECT_LT(largest_cell_difference(trr, gro), 1e-5);
    // Most XTC coordinates agree with the .gro exactly to the grid.
    std::size_t same = 0;
    for (std::size_t k = 0; k < gro.positions.size(); ++k) same += std::abs(xtc.positions[k] - gro.positions[k]) < 1e-4;
    EXPECT_GT(same, gro.positions.size() * 9 / 10);
}

TEST(GromacsBinary, FrameIndexOffsetsStartReadingAtTheirFrame) {
    for (const char* name : {"water_3frames.xtc", "water_3frames.trr", "chains.dcd"}) {
        const std::string path = test::data_file(name);
        const auto index = io::index_trajectory(path);
        const Trajectory all = analysis::load_trajectory(path);
        ASSERT_EQ(index.size(), all.n_frames) << name;
        const std::size_t last = index.size() - 1;
        const Trajectory one = analysis::load_trajectory(path, FrameRange{last, std::nullopt, 1}, nullptr,
                                                         io::FrameStart{index[last].offset, last});
        ASSERT_EQ(one.n_frames, 1u) << name;
        EXPECT_EQ(one.frame_index[0], last);
        EXPECT_TRUE(std::equal(one.positions.begin(), one.positions.end(), all.frame_positions(last))) << name;
    }
}

TEST(GromacsBinary, TruncatedAndCorruptFilesNameFileAndFrame) {
    const std::string xtc = bytes_of(test::data_file("water_3frames.xtc"));
    const TempFile cut(xtc.substr(0, xtc.size() - 500), ".xtc");
    const std::string truncated = load_error(cut.path());
    EXPECT_NE(truncated.find(cut.path()), std::string::npos) << truncated;
    EXPECT_NE(truncated.find("frame index 2"), std::string::npos) << truncated;

    std::string garbled = xtc;
    for (std::size_t k = 200; k < 260; ++k) garbled[k] = static_cast<char>(0xff);  // inside frame 0's bits
    const TempFile bad(garbled, ".xtc");
    const std::string corrupt = load_error(bad.path());
    EXPECT_NE(corrupt.find("frame index 0"), std::string::npos) << corrupt;

    const std::string trr = bytes_of(test::data_file("water_3frames.trr"));
    const TempFile trr_cut(trr.substr(0, trr.size() / 3 * 2 + 1000), ".trr");  // inside the third frame
    const std::string trr_message = load_error(trr_cut.path());
    EXPECT_NE(trr_message.find("frame index 2"), std::string::npos) << trr_message;

    const TempFile wrong(trr, ".xtc");  // a TRR under an XTC name
    EXPECT_NE(load_error(wrong.path()).find("magic number 1993 where 1995 expected"), std::string::npos);
}

TEST(Gzip, CompressedDumpAndGroReadAsTheirText) {
    const Trajectory gz = analysis::load_trajectory(test::data_file("chains_unsorted.dump.gz"));
    const Trajectory plain = analysis::load_trajectory(test::example_file("chains_unsorted.dump"));
    EXPECT_EQ(gz.positions, plain.positions);
    EXPECT_EQ(gz.images, plain.images);
    EXPECT_EQ(gz.cells, plain.cells);
    EXPECT_EQ(io::index_trajectory(test::data_file("chains_unsorted.dump.gz")).size(), 11u);

    const std::string gro_text = bytes_of(test::data_file("water_3frames.gro"));
    const TempFile gro_gz(gzip(gro_text), ".GRO.gz");  // told by the name before ".gz", any case
    const Trajectory a = analysis::load_trajectory(gro_gz.path());
    const Trajectory b = analysis::load_trajectory(test::data_file("water_3frames.gro"));
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.atoms.size(), b.atoms.size());

    // Reading from a frame's offset in the decompressed text.
    const auto index = io::index_trajectory(gro_gz.path());
    ASSERT_EQ(index.size(), 3u);
    const Trajectory last = analysis::load_trajectory(gro_gz.path(), FrameRange{2, std::nullopt, 1}, nullptr,
                                                      io::FrameStart{index[2].offset, 2});
    EXPECT_TRUE(std::equal(last.positions.begin(), last.positions.end(), b.frame_positions(2)));
}

TEST(Gzip, TruncatedCompressedFileIsAnError) {
    const std::string bytes = bytes_of(test::data_file("chains_unsorted.dump.gz"));
    const TempFile cut(bytes.substr(0, bytes.size() / 2), ".dump.gz");
    try {
        analysis::load_trajectory(cut.path());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        const std::string text = error_text(e);
        EXPECT_NE(text.find("truncated"), std::string::npos) << text;
        EXPECT_NE(text.find(cut.path()), std::string::npos) << text;
    }
}
