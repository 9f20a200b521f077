#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <Eigen/LU>
#include <fmt/format.h>

#include "temp_file.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_reader.hpp"

using namespace zolt;
using test::TempFile;

namespace {

// One frame: box lines, column names after "ITEM: ATOMS", atom lines.
std::string frame(std::uint64_t timestep, const std::string& box, const std::string& columns, const std::string& atoms,
                  std::size_t count) {
    return fmt::format("ITEM: TIMESTEP\n{}\nITEM: NUMBER OF ATOMS\n{}\nITEM: BOX BOUNDS pp pp pp\n{}ITEM: ATOMS {}\n{}",
                       timestep, count, box, columns, atoms);
}

const std::string kBox = "0 10\n0 20\n0 30\n";

Trajectory read(const std::string& text, const FrameRange& range = {}) {
    const TempFile file(text, ".dump");
    return io::read_lammps_dump(file.path(), range);
}

std::string error_of(const std::string& text, const FrameRange& range = {}) {
    try {
        read(text, range);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

void expect_position(const double* p, double x, double y, double z) {
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
}

// The dump's atom lines of every frame in a shuffled order (a fixed permutation per frame).
std::string shuffle_atom_lines(const std::string& text, unsigned seed) {
    std::mt19937 rng(seed);
    std::istringstream in(text);
    std::string out, line;
    std::vector<std::string> atoms;
    bool in_atoms = false;
    const auto flush = [&] {
        std::shuffle(atoms.begin(), atoms.end(), rng);
        for (const auto& a : atoms) out += a + "\n";
        atoms.clear();
    };
    while (std::getline(in, line)) {
        if (line.starts_with("ITEM:")) {
            flush();
            in_atoms = line.starts_with("ITEM: ATOMS");
            out += line + "\n";
        } else if (in_atoms) {
            atoms.push_back(line);
        } else {
            out += line + "\n";
        }
    }
    flush();
    return out;
}

}  // namespace

TEST(LammpsDump, FileWithoutFramesIsRefused) {
    EXPECT_EQ(error_of(""), "No frames found in LAMMPS dump file");
    EXPECT_EQ(error_of("no frames here\nITEM: ATOMS id type x y z\n"), "No frames found in LAMMPS dump file");
}

TEST(LammpsDump, AtomsAreOrderedByIdAndOtherTextSkipped) {
    const std::string text = "some preamble\n" + frame(100, kBox, "id type x y z", "3 2 3.0 0 0\n1 1 1.0 0 0\n2 1 2.0 0 0\n", 3) +
                             "stray text between frames\n\n" +
                             frame(200, kBox, "id type x y z", "2 1 2.5 0 0\r\n3 2 3.5 0 0\r\n1 1 1.5 0 0\r\n", 3);
    const auto traj = read(text);
    ASSERT_EQ(traj.n_frames, 2u);
    EXPECT_EQ(traj.frame_index, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(traj.atoms.size(), 3u);
    EXPECT_EQ(traj.atoms[0].type_id, 1u);
    EXPECT_EQ(traj.atoms[2].type_id, 2u);
    EXPECT_EQ(traj.atoms[2].element, "2");
    EXPECT_EQ(traj.atoms[2].index, 2u);
    for (std::size_t f = 0; f < 2; ++f) {
        for (std::size_t i = 0; i < 3; ++i) expect_position(traj.frame_positions(f) + 3 * i, 1.0 + i + 0.5 * f, 0, 0);
    }
    EXPECT_EQ(traj.continuity, Continuity::wrapped);

    // Without ids, atoms keep their line order.
    const auto no_ids = read(frame(0, kBox, "type x y z", "2 3.0 0 0\n1 1.0 0 0\n", 2));
    expect_position(no_ids.frame_positions(0), 3.0, 0, 0);
    EXPECT_EQ(no_ids.atoms[0].type_id, 2u);
}

TEST(LammpsDump, FramesWhoseIdsDifferFromTheFirstAreRefused) {
    const std::string first = frame(0, kBox, "id type x y z", "1 1 0 0 0\n2 1 0 0 0\n5 1 0 0 0\n", 3);
    const struct { std::string later; const char* message; } cases[] = {
        {frame(1, kBox, "id type x y z", "1 1 0 0 0\n2 1 0 0 0\n4 1 0 0 0\n", 3),
         "The frame index 1 holds atom id 4, which the first frame does not hold"},
        {frame(1, kBox, "id type x y z", "1 1 0 0 0\n5 1 0 0 0\n1 1 0 0 0\n", 3), "The frame index 1 lists atom id 1 twice"},
        {frame(1, kBox, "id type x y z", "1 1 0 0 0\n5 1 0 0 0\n", 2), "The frame index 1 holds 2 atoms, but the first frame holds 3"},
        {frame(1, kBox, "id type x y z", "1 1 0 0 0\n5 1 0 0 0\n2 1 0 0 0\n3 1 0 0 0\n", 4),
         "The frame index 1 holds 4 atoms, but the first frame holds 3"},
        {frame(1, kBox, "type x y z", "1 0 0 0\n1 0 0 0\n1 0 0 0\n", 3), "The frame index 1 has no id column, unlike the first frame"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(first + c.later), c.message) << c.later;
    EXPECT_EQ(error_of(frame(0, kBox, "id type x y z", "7 1 0 0 0\n7 1 0 0 0\n", 2)), "The frame index 0 lists atom id 7 twice");
    // Frames without ids keep the first frame's count as the least they must hold.
    EXPECT_EQ(error_of(frame(0, kBox, "type x y z", "1 0 0 0\n1 0 0 0\n", 2) + frame(1, kBox, "type x y z", "1 0 0 0\n", 1)),
              "The frame index 1 holds 1 atoms, but the first frame holds 2");
}

TEST(LammpsDump, ShuffledSampleReadsAsTheSortedOne) {
    // LAMMPS wrote this run sorted by id; the same frames with their lines shuffled must read alike.
    const auto sorted = io::read_lammps_dump(test::data_file("lj_small_wrapped.dump"));
    std::ifstream in(test::data_file("lj_small_wrapped.dump"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto shuffled = read(shuffle_atom_lines(text, 11));
    EXPECT_NE(shuffle_atom_lines(text, 11), text);
    EXPECT_EQ(shuffled.positions, sorted.positions);
    EXPECT_EQ(shuffled.cells, sorted.cells);
    for (std::size_t i = 0; i < sorted.n_atoms; ++i) EXPECT_EQ(shuffled.atoms[i].type_id, sorted.atoms[i].type_id);
}

TEST(LammpsDump, MoleculesAndImageFlagsOfTheUnsortedChainSample) {
    // 20 chains of 10 beads, ids 10 m - 9 .. 10 m in molecule m, written in LAMMPS's spatial order.
    const auto t = io::read_lammps_dump(test::example_file("chains_unsorted.dump"));
    ASSERT_EQ(t.n_frames, 11u);
    ASSERT_EQ(t.n_atoms, 200u);
    ASSERT_EQ(t.continuity, Continuity::image_flags);
    ASSERT_EQ(t.images.size(), 11u * 200 * 3);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(t.atoms[i].molecule, i / 10 + 1);
        EXPECT_EQ(t.atoms[i].type_id, i % 10 == 0 || i % 10 == 9 ? 1u : 2u);  // chain ends are type 1
    }
    // The first frame's line "102 11 2 7.07298 0.814322 0.502307 0 0 1" is atom 101 (id order).
    expect_position(t.frame_positions(0) + 3 * 101, 7.07298, 0.814322, 0.502307);
    EXPECT_EQ(t.frame_images(0)[3 * 101 + 2], 1);
    // Unwrapped through the flags, bonded beads lie about one bond length (0.97) apart; wrapped
    // ones across a face would lie about a box length (12) apart.
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        const Eigen::Matrix3d cell = t.cell(f);
        const auto unwrapped = [&](std::size_t i) -> Eigen::Vector3d {
            const double* p = t.frame_positions(f) + 3 * i;
            const std::int32_t* n = t.frame_images(f) + 3 * i;
            return Eigen::Vector3d(p[0], p[1], p[2]) + cell * Eigen::Vector3d(n[0], n[1], n[2]);
        };
        for (std::size_t i = 0; i + 1 < 200; ++i) {
            if (i % 10 == 9) continue;
            EXPECT_NEAR((unwrapped(i + 1) - unwrapped(i)).norm(), 0.97, 0.4) << "frame " << f << " atom " << i;
        }
    }
}

TEST(LammpsDump, FrameRangeKeepsASliceAndPassesOverTheRest) {
    const auto all = io::read_lammps_dump(test::data_file("lj_small_wrapped.dump"));
    struct Case {
        FrameRange range;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {FrameRange::make(2, std::nullopt, std::nullopt), {2, 3, 4, 5}},
        {FrameRange::make(std::nullopt, 3, std::nullopt), {0, 1, 2}},
        {FrameRange::make(1, 6, 2), {1, 3, 5}},
        {FrameRange::make(std::nullopt, std::nullopt, 4), {0, 4}},
        {FrameRange::make(4, 100, std::nullopt), {4, 5}},
    };
    for (const auto& c : cases) {
        const auto t = io::read_lammps_dump(test::data_file("lj_small_wrapped.dump"), c.range);
        ASSERT_EQ(t.frame_index, c.kept);
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            const std::size_t f = c.kept[k], n = 3 * all.n_atoms;
            EXPECT_TRUE(std::equal(all.positions.begin() + f * n, all.positions.begin() + (f + 1) * n,
                                   t.positions.begin() + k * n));
        }
    }
    // Frames passed over are not converted: numbers that do not parse there raise nothing.
    const std::string bad = frame(0, kBox, "id type x y z", "1 x 0 zz 0\n", 1);
    const std::string good = frame(1, kBox, "id type x y z", "1 1 1 2 3\n", 1);
    EXPECT_EQ(read(bad + good + bad, FrameRange::make(1, 2, std::nullopt)).n_frames, 1u);
    EXPECT_EQ(error_of(bad + good), "invalid digit found in string");
    EXPECT_EQ(error_of(good + good, FrameRange::make(5, std::nullopt, std::nullopt)), "No frames found in LAMMPS dump file");
    EXPECT_THROW(FrameRange::make(std::nullopt, std::nullopt, 0), Error);
}

TEST(LammpsDump, BoxLines) {
    // Bounds and tilts per axis as the reader reports them, and the cell rows they make.
    struct Case {
        const char* box;
        std::array<std::array<double, 2>, 3> bounds;
        std::array<double, 3> tilt;
        Eigen::Matrix3d rows;
    };
    const auto rows = [](std::initializer_list<double> v) {
        Eigen::Matrix3d m;
        auto it = v.begin();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m(r, c) = *it++;
        return m;
    };
    const Case cases[] = {
        {"0.0 10.0\n0 20\n0 30\n", {{{0, 10}, {0, 20}, {0, 30}}}, {0, 0, 0}, rows({10, 0, 0, 0, 20, 0, 0, 0, 30})},
        {"0 10 0 99\n0 20 0 7\n0 30 0\n", {{{0, 10}, {0, 20}, {0, 30}}}, {0, 0, 0}, rows({10, 0, 0, 0, 20, 0, 0, 0, 30})},
        // Tilted boxes are written as bounding boxes: xlo = xlo_b - min(0, xy, xz, xy + xz),
        // xhi = xhi_b - max(0, xy, xz, xy + xz), ylo = ylo_b - min(0, yz), yhi = yhi_b - max(0, yz).
        // Bounds 0..10 with xy 1, xz 2, yz 3: x 0..10-3 = 7, y 0..10-3 = 7, z 0..10.
        {"0 10 1\n0 10 2\n0 10 3\n", {{{0, 7}, {0, 7}, {0, 10}}}, {1, 2, 3}, rows({7, 0, 0, 1, 7, 0, 2, 3, 10})},
        // The triclinic sample's box: xy 2.5, xz -1.5, yz 1: x -1.5+1.5 .. 26.1-2.5, y 0 .. 24.6-1.
        {"-1.5 26.1 2.5\n0 24.6 -1.5\n0 23.6 1.0\n", {{{0, 23.6}, {0, 23.6}, {0, 23.6}}}, {2.5, -1.5, 1.0},
         rows({23.6, 0, 0, 2.5, 23.6, 0, -1.5, 1.0, 23.6})},
        // A negative yz moves ylo up: 0 - min(0, -2) = 2.
        {"0 10 0\n0 10 0\n0 10 -2\n", {{{0, 10}, {2, 10}, {0, 10}}}, {0, 0, -2}, rows({10, 0, 0, 0, 8, 0, 0, -2, 10})},
    };
    for (const auto& c : cases) {
        // The scaled position (1, 1, 1) is the far corner: lo + a + b + c.
        const auto traj = read(frame(0, c.box, "id type xs ys zs", "1 1 1 1 1\n", 1));
        const Eigen::Matrix3d cell = traj.cell(0);  // columns a, b, c
        EXPECT_TRUE(cell.transpose().isApprox(c.rows, 1e-12) || cell.transpose() == c.rows) << c.box << "\n" << cell;
        const Eigen::Vector3d corner = Eigen::Vector3d(c.bounds[0][0], c.bounds[1][0], c.bounds[2][0]) + c.rows.colwise().sum().transpose();
        expect_position(traj.frame_positions(0), corner[0], corner[1], corner[2]);
        EXPECT_NEAR(c.bounds[0][1] - c.bounds[0][0], c.rows(0, 0), 1e-12) << c.box;
    }
    EXPECT_EQ(error_of(frame(0, "10.0\n0 20\n0 30\n", "id type x y z", "1 1 0 0 0\n", 1)), "Invalid box bounds");
}

TEST(LammpsDump, CoordinateColumns) {
    struct Case {
        const char* box;
        const char* columns;
        const char* atom;
        std::array<double, 3> expected;
    };
    const Case cases[] = {
        {"0 10\n0 20\n0 30\n", "id type xs ys zs", "1 1 0.5 0.5 0.5", {5, 10, 15}},
        {"0 10\n0 20\n0 30\n", "id type xsu ysu zsu", "1 1 1.5 -0.5 0", {15, -10, 0}},
        // Any scaled column in the header marks x, y, z as scaled too.
        {"0 10\n0 20\n0 30\n", "id type x y z xs", "1 1 0.5 0.5 0.5 0.9", {5, 10, 15}},
        // Image flags beside unwrapped coordinates are ignored; those are taken as written.
        {"0 10\n0 20\n0 30\n", "id type xu yu zu ix iy iz", "1 1 -3.5 25 1e1 -1 1 0", {-3.5, 25, 10}},
        // The first matching column wins.
        {"0 10\n0 20\n0 30\n", "id type x y z xu", "1 1 1 2 3 4", {1, 2, 3}},
        // Scaled in the sample's tilted cell (lo 0, l 23.6, xy 2.5, xz -1.5, yz 1):
        // x = 11.8 + 0.5*2.5 - 0.5*1.5 = 12.3, y = 11.8 + 0.5*1 = 12.3, z = 11.8.
        {"-1.5 26.1 2.5\n0 24.6 -1.5\n0 23.6 1.0\n", "id type xs ys zs", "1 1 0.5 0.5 0.5", {12.3, 12.3, 11.8}},
        // Scaled with an offset origin: x = -5 + 0.25 * 10.
        {"-5 5\n0 20\n0 30\n", "id type xs ys zs", "1 1 0.25 0 0", {-2.5, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto traj = read(frame(0, c.box, c.columns, std::string(c.atom) + "\n", 1));
        SCOPED_TRACE(c.columns);
        expect_position(traj.frame_positions(0), c.expected[0], c.expected[1], c.expected[2]);
        EXPECT_TRUE(traj.images.empty());
    }
    // Which continuity the coordinate columns give.
    const struct { const char* columns; Continuity continuity; } kinds[] = {
        {"id type x y z ix iy iz", Continuity::image_flags},
        {"id type xs ys zs ix iy iz", Continuity::image_flags},
        {"id type xu yu zu ix iy iz", Continuity::unwrapped},
        {"id type xsu ysu zsu", Continuity::unwrapped},
        {"id type x y z ix iy", Continuity::wrapped},
        {"id type xu y z ix iy iz", Continuity::wrapped},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(read(frame(0, kBox, k.columns, "1 1 0 0 0 -1 2 3\n", 1)).continuity, k.continuity) << k.columns;
    }
    const auto flagged = read(frame(0, kBox, "id type x y z ix iy iz", "1 1 0 0 0 -1 2 3\n", 1));
    EXPECT_EQ(flagged.images, (std::vector<std::int32_t>{-1, 2, 3}));
}

TEST(LammpsDump, ElementAndMoleculeColumnsAreKept) {
    const auto traj = read(frame(5, kBox, "id element type mol x y z", "2 O 2 4 1 1 1\n1 C 1 3 0 0 0\n", 2));
    EXPECT_EQ(traj.atoms[0].element, "C");
    EXPECT_EQ(traj.atoms[1].element, "O");
    EXPECT_EQ(traj.atoms[0].molecule, 3u);
    EXPECT_EQ(traj.atoms[1].molecule, 4u);
    EXPECT_EQ(traj.atoms[1].res_name, "UNK");
}

TEST(LammpsDump, MalformedFilesAreRefused) {
    const struct { std::string text; const char* message; } cases[] = {
        {frame(0, kBox, "id element x y z", "1 C 0 0 0\n", 1), "No type col"},
        {frame(0, kBox, "id type y z", "1 1 0 0\n", 1), "No x col"},
        {frame(0, kBox, "id type x z", "1 1 0 0\n", 1), "No y col"},
        {frame(0, kBox, "id type x y", "1 1 0 0\n", 1), "No z col"},
        {"ITEM: TIMESTEP\nabc\n", "invalid digit found in string"},
        {"ITEM: TIMESTEP\n-1\n", "invalid digit found in string"},
        {"ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n\n", "cannot parse integer from empty string"},
        {frame(0, kBox, "id type x y z", "1 1.5 0 0 0\n", 1), "invalid digit found in string"},
        {frame(0, kBox, "id type x y z", "1 1 0 1.2.3 0\n", 1), "error while parsing a float"},
        {frame(0, kBox, "id type x y z", "1 1 0 +-1 0\n", 1), "error while parsing a float"},
        // The column header needs its two leading words before any column name.
        {"ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX\n0 1\n0 1\n0 1\nITEM:\n1 1 0 0 0\n",
         "Invalid column header at line 9: expected \"ITEM: ATOMS\" and column names"},
        {frame(0, kBox, "id type x y z", "1 1 0 0 0\n2 1 0 0\n", 2), "Too few columns in atom line 11 (found 4, need 5)"},
        {frame(0, kBox, "id type x y z", "1 1 0 0 0\n", 3), "File ends inside frame index 0 (expected atom line 2 of 3)"},
        {"ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX\n0 1\n", "File ends inside frame index 0 (expected a box line)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
    EXPECT_EQ(error_of("ITEM: TIMESTEP\n"), "File ends inside frame index 0 (expected the timestep)");
    try {
        io::read_lammps_dump("/nonexistent/traj.dump");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "No such file or directory (os error 2)");
    }
}

// Numbers no cell or position can hold are refused; every reader error names the file, the
// line and the line's text in its cause.
TEST(LammpsDump, ErrorsNameTheValueTheFileAndTheLine) {
    const std::string atom = "1 1 1 1 1\n";
    const struct { std::string text; const char* message; const char* line; } cases[] = {
        {frame(0, "10 0\n0 20\n0 30\n", "id type x y z", atom, 1), "The x box bounds 10 0 give no positive length",
         "line 6: \"10 0\""},
        {frame(0, "0.0 abc\n0 20\n0 30\n", "id type x y z", atom, 1), "The x box bounds 0.0 abc give no positive length",
         "line 6: \"0.0 abc\""},
        {frame(0, "0 10\n0 nan\n0 30\n", "id type x y z", atom, 1), "The y box bounds 0 nan give no positive length",
         "line 7: \"0 nan\""},
        {frame(0, "0 10\n0 20\n0 1e300\n", "id type x y z", atom, 1),
         "The box of the frame index 0 is not usable: edge c is 1e+300 Å long, beyond 1e+08 Å", "line 8: \"0 1e300\""},
        {frame(0, "0 10\n0 20\n0 1e-9\n", "id type x y z", atom, 1),
         "The box of the frame index 0 is not usable: it is 1e-09 Å thick across its c faces, below 0.001 Å",
         "line 8: \"0 1e-9\""},
        {frame(0, "0 10 inf\n0 20\n0 30\n", "id type x y z", atom, 1),
         "The box of the frame index 0 is not usable: it holds a number that is not finite", "line 8: \"0 30\""},
        {frame(0, kBox, "id type x y z", "1 1 0 nan 0\n", 1), "Coordinate nan is not a finite number",
         "line 10: \"1 1 0 nan 0\""},
        {frame(0, kBox, "id type x y z", "1 1 0 1e999 0\n", 1), "Coordinate 1e999 is not a finite number",
         "line 10: \"1 1 0 1e999 0\""},
        {frame(0, kBox, "id type x y z", "1 1 0 1.2.3 0\n", 1), "error while parsing a float", "line 10: \"1 1 0 1.2.3 0\""},
        {frame(0, kBox, "id type x y z", std::string("1 1 0 0\0 0\n", 11), 1), "error while parsing a float",
         "line 10: \"1 1 0 0\\0 0\""},
    };
    for (const auto& c : cases) {
        const TempFile file(c.text, ".dump");
        try {
            io::read_lammps_dump(file.path());
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const Error& e) {
            const auto messages = error_messages(e);
            ASSERT_EQ(messages.size(), 2u) << c.text;
            EXPECT_EQ(messages[0], c.message) << c.text;
            EXPECT_EQ(messages[1], fmt::format("while reading \"{}\", {}", file.path(), c.line));
        }
    }
}

// Coordinates as written in many forms read as strtod reads them, bit for bit, across a file
// larger than the reader's buffer; words may be split by Unicode spaces, lines may carry extra
// columns and CRLF ends.
TEST(LammpsDump, CoordinatesReadAsStrtodReadsThem) {
    const char* const kWords[] = {"12.34567", "-0.00001", "+1.5", "-0", "0.1", "1e-30", "6.02214076e23",
                                  "12.345678901234567890123", "9007199254740993", "-7.5E+2", "3.", ".25",
                                  "2.2250738585072014e-308", "1e-320", "17.000000000000000001"};
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> coord(0.0, 60.0);
    const std::size_t n = 12000;
    std::string text;
    std::vector<double> expected;
    for (std::uint64_t step = 0; step < 2; ++step) {
        std::string atoms;
        for (std::size_t i = 0; i < n; ++i) {
            std::string words[3];
            for (auto& w : words) {
                const std::uint64_t pick = rng() % 20;
                w = pick < std::size(kWords) ? kWords[pick] : (pick % 2 ? fmt::format("{:.5f}", coord(rng)) : fmt::format("{:.17g}", coord(rng)));
                expected.push_back(std::strtod(w.c_str(), nullptr));
            }
            const char* space = i % 7 == 3 ? "\u00a0" : (i % 11 == 5 ? " \t " : " ");
            atoms += fmt::format("{} {}{}{}{}{} {}{}{}", i + 1, 1 + i % 2, space, words[0], space, words[1], words[2],
                                 i % 5 == 0 ? " 0 0 extra" : "", i % 13 == 0 ? "\r\n" : "\n");
        }
        text += frame(step, kBox, "id type x y z", atoms, n);
    }
    ASSERT_GT(text.size(), 2 * util::LineReader::kBufferSize);
    const auto t = read(text);
    ASSERT_EQ(t.positions.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(t.positions[k]), std::bit_cast<std::uint64_t>(expected[k]))
            << "value " << k << ": " << t.positions[k] << " against " << expected[k];
    }
    EXPECT_EQ(t.atoms[1].type_id, 2u);
}

TEST(LammpsDump, LaterFramesMayHoldMoreAtomsWithoutIds) {
    const std::string atoms3 = "1 1 2 3\n1 4 5 6\n2 7 8 9\n";
    const auto t = read(frame(0, kBox, "type x y z", "1 1 2 3\n1 4 5 6\n", 2) + frame(1, "0 11\n0 21\n0 31\n", "type x y z", atoms3, 3));
    EXPECT_EQ(t.n_frames, 2u);
    EXPECT_EQ(t.n_atoms, 2u);
    EXPECT_EQ(t.positions, (std::vector<double>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.cell(1), Eigen::Vector3d(11, 21, 31).asDiagonal().toDenseMatrix());
}

TEST(LammpsDump, SampleFilesOfOneRunAgree) {
    // Three dumps of the same LAMMPS run: wrapped x, unwrapped xu and scaled xs with elements.
    const auto wrapped = io::read_lammps_dump(test::data_file("lj_small_wrapped.dump"));
    const auto unwrapped = io::read_lammps_dump(test::data_file("lj_small_unwrapped.dump"));
    const auto scaled = io::read_lammps_dump(test::data_file("lj_small_scaled_element.dump"));
    ASSERT_EQ(wrapped.n_frames, 6u);
    ASSERT_EQ(unwrapped.n_frames, 6u);
    ASSERT_EQ(scaled.n_frames, 6u);
    ASSERT_EQ(wrapped.n_atoms, 256u);
    EXPECT_EQ(unwrapped.continuity, Continuity::unwrapped);
    const double edge = 23.6;
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(wrapped.atoms[i].type_id, scaled.atoms[i].type_id);
        EXPECT_EQ(scaled.atoms[i].element, wrapped.atoms[i].type_id == 1 ? "Ar" : "Kr");
    }
    for (std::size_t k = 0; k < wrapped.positions.size(); ++k) {
        // Scaled coordinates times the box give the wrapped ones (to the dumps' 6 digits);
        // unwrapped ones differ from them by whole box lengths.
        EXPECT_NEAR(scaled.positions[k], wrapped.positions[k], 2e-4);
        const double images = (unwrapped.positions[k] - wrapped.positions[k]) / edge;
        EXPECT_NEAR(images, std::round(images), 1e-5);
    }
}

TEST(LammpsDump, TriclinicSampleAtomsLieInTheRecoveredCell) {
    const auto arrays = io::read_lammps_dump(test::data_file("lj_small_triclinic.dump"));
    ASSERT_EQ(arrays.n_frames, 4u);
    Eigen::Matrix3d expected;  // columns a, b, c
    expected << 23.6, 2.5, -1.5, 0, 23.6, 1.0, 0, 0, 23.6;
    EXPECT_NEAR(std::abs(arrays.cell(0).determinant()), 13144.256, 1e-6);
    for (std::size_t f = 0; f < arrays.n_frames; ++f) {
        ASSERT_TRUE(arrays.cell(f).isApprox(expected, 1e-12));
        // LAMMPS wraps into its cell, so the atoms of this liquid fill the recovered cell: their
        // fractional coordinates span [0, 1) on every axis (up to the small overshoot between
        // re-neighbouring steps). Taking the bounding box as the cell leaves x below 0.86.
        const Eigen::Matrix3d inv = arrays.cell(f).inverse();
        Eigen::Array3d lo = Eigen::Array3d::Constant(1e9), hi = Eigen::Array3d::Constant(-1e9);
        for (std::size_t i = 0; i < arrays.n_atoms; ++i) {
            const double* p = arrays.frame_positions(f) + 3 * i;
            const Eigen::Array3d s = (inv * Eigen::Vector3d(p[0], p[1], p[2])).array();
            lo = lo.min(s);
            hi = hi.max(s);
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(lo[c], -0.05) << "frame " << f;
            EXPECT_LT(lo[c], 0.03) << "frame " << f;
            EXPECT_GT(hi[c], 0.97) << "frame " << f;
            EXPECT_LT(hi[c], 1.05) << "frame " << f;
        }
    }
}
