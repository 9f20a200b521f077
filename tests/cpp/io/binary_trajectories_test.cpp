// DCD, XTC and TRR files written by LAMMPS and GROMACS, read against the text files of the same
// frames, and gzip-compressed text read against the plain text.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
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

// Big-endian (XDR) words, as the GROMACS formats store numbers.
std::string xdr_int(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string xdr_float(float v) { return xdr_int(std::bit_cast<std::uint32_t>(v)); }
std::string xdr_double(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return xdr_int(static_cast<std::uint32_t>(bits >> 32)) + xdr_int(static_cast<std::uint32_t>(bits));
}

// The header of an XTC frame's compressed block.
struct XtcBlockHeader {
    std::array<std::int32_t, 3> minint, maxint;
    std::int32_t smallidx;
    std::uint32_t n_bytes;
};

// An XTC frame of `n_atoms` atoms in a 3 nm cube at precision 1000: 92 header bytes, then `block`.
std::string xtc_frame(std::uint32_t n_atoms, const XtcBlockHeader& h, const std::string& block) {
    std::string out = xdr_int(1995) + xdr_int(n_atoms) + xdr_int(0) + xdr_float(0.0f);
    for (int k = 0; k < 9; ++k) out += xdr_float(k % 4 == 0 ? 3.0f : 0.0f);
    out += xdr_int(n_atoms) + xdr_float(1000.0f);
    for (const std::int32_t v : h.minint) out += xdr_int(static_cast<std::uint32_t>(v));
    for (const std::int32_t v : h.maxint) out += xdr_int(static_cast<std::uint32_t>(v));
    return out + xdr_int(static_cast<std::uint32_t>(h.smallidx)) + xdr_int(h.n_bytes) + block;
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

TEST(GromacsBinary, XtcCoordinatesOutsideTheirBlocksRangeAreCorrupt) {
    struct Case {
        const char* what;
        XtcBlockHeader header;
        std::string block;
    };
    const Case cases[] = {
        // x spans 3073703925 values, so each atom's x takes 32 bits (y, z one bit each). The
        // first x is 0xC0000000: minint + 3221225472 = 1204486156, beyond maxint 1056964608 (and
        // beyond 32-bit arithmetic, where it wraps).
        {"an atom's offset from minint",
         {{-2016739316, 0, 0}, {1056964608, 0, 0}, 9, 8},
         std::string("\xc0\x00\x00\x00\x00\x00\x00\x00", 8)},
        // x spans 648 values (10 bits): the first atom sits at maxint 2147483647 (offset 647:
        // bits 1000011110), then a run (flag 1, 00100: two atoms, size index kept at 10, radix
        // 10 per axis, offsets less 5) whose next atom is at x + 9 - 5: 955 = 9*100 + 5*10 + 5
        // in 10 bits (1011101111). Its x, 2147483651, passes maxint and the 32-bit range.
        {"a run's step from the atom before",
         {{2147483000, 0, 0}, {2147483647, 0, 0}, 10, 4},
         std::string("\x87\xa4\xbb\xc0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFile file(xtc_frame(12, c.header, c.block), ".xtc");
        const std::string message = load_error(file.path());
        EXPECT_NE(message.find(file.path() + ": frame index 0: a decoded coordinate"), std::string::npos) << message;
        EXPECT_NE(message.find("outside the block's range"), std::string::npos) << message;
    }
}

TEST(BinaryTrajectories, AnnouncedAtomCountsAreCheckedAgainstTheBytesBeforeAnyStorage) {
    constexpr std::uint32_t kMaxAtoms = 2147483647;  // 2^31 - 1: 51 GB of positions
    // chains.dcd's header, title and atom-count record (276 bytes), without the cell record
    // (flag at byte 48) and announcing kMaxAtoms, with nothing after it.
    std::string dcd = bytes_of(test::data_file("chains.dcd")).substr(0, 276);
    std::memset(dcd.data() + 48, 0, 4);
    std::memcpy(dcd.data() + 268, &kMaxAtoms, 4);
    struct Case {
        const char* what;
        std::string bytes;
        const char* suffix;
        const char* message;
    };
    const Case cases[] = {
        {"XTC with too few compressed bytes for its atoms (108 bytes)",
         xtc_frame(kMaxAtoms, {{0, 0, 0}, {1000, 1000, 1000}, 9, 16}, std::string(16, '\0')), ".xtc",
         "frame index 0: 2147483647 atoms cannot fit 16 compressed bytes"},
        {"XTC announcing more compressed bytes than follow",
         xtc_frame(kMaxAtoms, {{0, 0, 0}, {1000, 1000, 1000}, 9, kMaxAtoms}, std::string(16, '\0')), ".xtc",
         "the file ends inside frame index 0 (truncated)"},
        {"DCD ending after its atom count", dcd, ".dcd", "no frames found in the DCD file"},
    };
    for (const Case& c : cases) {
        for (const bool compressed : {false, true}) {
            SCOPED_TRACE(fmt::format("{}{}", c.what, compressed ? ", gzip-compressed" : ""));
            const TempFile file(compressed ? gzip(c.bytes) : c.bytes, std::string(c.suffix) + (compressed ? ".gz" : ""));
            const std::string message = load_error(file.path());
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find(file.path()), std::string::npos) << message;
        }
    }
}

TEST(GromacsBinary, TrrCoordinateBlocksInSingleAndDoublePrecision) {
    // One frame of two atoms at (0, 0.2, 0.4) and (0.6, 0.8, 1.0) nm in a 3 nm cube.
    const double x[6] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
    for (const std::uint32_t real : {4u, 8u}) {
        SCOPED_TRACE(real);
        const auto number = [&](double v) { return real == 4 ? xdr_float(static_cast<float>(v)) : xdr_double(v); };
        std::string bytes = xdr_int(1993) + xdr_int(13) + xdr_int(12) + "GMX_trn_file";
        // ir, e, box, vir, pres, top, sym, x, v, f, natoms, step, nre
        for (const std::uint32_t size : {0u, 0u, 9 * real, 0u, 0u, 0u, 0u, 6 * real, 0u, 0u, 2u, 0u, 0u}) bytes += xdr_int(size);
        bytes += number(0.0) + number(0.0);  // time, lambda
        for (int k = 0; k < 9; ++k) bytes += number(k % 4 == 0 ? 3.0 : 0.0);
        for (const double v : x) bytes += number(v);
        const TempFile file(bytes, ".trr");
        const Trajectory t = analysis::load_trajectory(file.path());
        ASSERT_EQ(t.n_atoms, 2u);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(t.positions[k], 10.0 * x[k], real == 4 ? 1e-6 : 1e-14);
        const Eigen::Matrix3d cube = 30.0 * Eigen::Matrix3d::Identity();
        EXPECT_EQ(t.cell(0), cube);
    }
}

TEST(Gzip, CompressedBinaryTrajectoriesReadAsThePlainFile) {
    for (const char* name : {"water_3frames.xtc", "water_3frames.trr", "chains.dcd"}) {
        SCOPED_TRACE(name);
        const std::string path = test::data_file(name);
        const std::string bytes = bytes_of(path);
        const std::string suffix = std::filesystem::path(name).extension().string() + ".gz";
        const TempFile gz(gzip(bytes), suffix);
        const Trajectory a = analysis::load_trajectory(gz.path());
        const Trajectory b = analysis::load_trajectory(path);
        EXPECT_EQ(a.n_frames, b.n_frames);
        EXPECT_EQ(a.positions, b.positions);
        EXPECT_EQ(a.cells, b.cells);

        // The index counts decompressed bytes, and reading starts from its offsets.
        const auto index = io::index_trajectory(gz.path());
        const auto plain_index = io::index_trajectory(path);
        ASSERT_EQ(index.size(), plain_index.size());
        for (std::size_t k = 0; k < index.size(); ++k) EXPECT_EQ(index[k].offset, plain_index[k].offset);
        const std::size_t last = index.size() - 1;
        const Trajectory one = analysis::load_trajectory(gz.path(), FrameRange{last, std::nullopt, 1}, nullptr,
                                                         io::FrameStart{index[last].offset, last});
        EXPECT_TRUE(std::equal(one.positions.begin(), one.positions.end(), b.frame_positions(last)));

        // A whole stream of a cut file: its end is found inside the last frame, reading or indexing.
        const TempFile cut(gzip(bytes.substr(0, bytes.size() - 100)), suffix);
        const std::string message = load_error(cut.path());
        EXPECT_NE(message.find(fmt::format("ends inside frame index {} (truncated", last)), std::string::npos) << message;
        EXPECT_THROW(io::index_trajectory(cut.path()), Error);
    }
}

TEST(BinaryInput, ArraysOfACompressedFileGrowWithTheBytesThatArrive) {
    std::vector<float> values(100000);  // 400 kB: several growth steps
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = 0.5f * static_cast<float>(k);
    const std::string raw(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    const TempFile plain(raw, ".bin");
    const TempFile gz(gzip(raw), ".bin.gz");
    EXPECT_EQ(io::BinaryInput(plain.path()).size().value_or(0), raw.size());
    EXPECT_FALSE(io::BinaryInput(gz.path()).size().has_value());  // unknown until the end is read

    for (const TempFile* file : {&plain, &gz}) {
        io::BinaryInput in(file->path());
        std::vector<float> got;
        in.read_array(got, 1000, "the head");
        in.skip(9000 * sizeof(float), "a gap");
        in.read_array(got, values.size() - 10000, "the rest");
        EXPECT_TRUE(std::equal(got.begin(), got.end(), values.begin() + 10000, values.end()));
        EXPECT_EQ(in.offset(), raw.size());
        // A count far beyond the file (4 TB of floats) is refused once the bytes run out.
        io::BinaryInput again(file->path());
        try {
            again.read_array(got, std::uint64_t{1} << 40, "frame index 0");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("ends inside frame index 0 (truncated)"), std::string::npos) << e.what();
        }
        io::BinaryInput skipping(file->path());
        EXPECT_THROW(skipping.skip(raw.size() + 1, "a gap"), Error);
    }
}
