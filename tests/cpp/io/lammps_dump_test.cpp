#include <gtest/gtest.h>

#include <Eigen/LU>
#include <fmt/format.h>

#include "temp_file.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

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

io::LammpsTrajectory read(const std::string& text) {
    const TempFile file(text, ".dump");
    return io::parse_dump_file(file.path());
}

std::string error_of(const std::string& text) {
    try {
        read(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

void expect_position(const std::array<double, 3>& p, double x, double y, double z) {
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
}

}  // namespace

TEST(LammpsDump, FileWithoutFramesIsEmpty) {
    EXPECT_TRUE(read("").frames.empty());
    EXPECT_TRUE(read("no frames here\nITEM: ATOMS id type x y z\n").frames.empty());
}

TEST(LammpsDump, FramesKeepLineOrderAndSkipOtherText) {
    const std::string text = "some preamble\n" + frame(100, kBox, "id type x y z", "3 2 3.0 0 0\n1 1 1.0 0 0\n2 1 2.0 0 0\n", 3) +
                             "stray text between frames\n\n" +
                             frame(200, kBox, "id type x y z", "3 2 3.5 0 0\r\n1 1 1.5 0 0\r\n2 1 2.5 0 0\r\n", 3);
    const auto traj = read(text);
    ASSERT_EQ(traj.frames.size(), 2u);
    EXPECT_EQ(traj.frames[0].timestep, 100u);
    EXPECT_EQ(traj.frames[1].timestep, 200u);
    EXPECT_EQ(traj.frames[0].num_atoms, 3u);
    EXPECT_EQ(traj.frames[0].types, (std::vector<std::uint64_t>{2, 1, 1}));
    EXPECT_FALSE(traj.frames[0].elements.has_value());
    expect_position(traj.frames[0].positions[0], 3.0, 0, 0);  // id 3 stays first
    expect_position(traj.frames[1].positions[2], 2.5, 0, 0);  // CRLF line ends read alike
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
        {"0.0 abc\n0 20\n0 30\n", {{{0, 0}, {0, 20}, {0, 30}}}, {0, 0, 0}, rows({0, 0, 0, 0, 20, 0, 0, 0, 30})},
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
        const auto traj = read(frame(0, c.box, "id type x y z", "1 1 0 0 0\n", 1));
        const auto& f = traj.frames.at(0);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(f.box_bounds[axis][0], c.bounds[axis][0], 1e-12) << c.box;
            EXPECT_NEAR(f.box_bounds[axis][1], c.bounds[axis][1], 1e-12) << c.box;
            EXPECT_EQ(f.tilt[axis], c.tilt[axis]) << c.box;
        }
        EXPECT_TRUE(f.cell_rows().isApprox(c.rows, 1e-12) || f.cell_rows() == c.rows) << c.box << "\n" << f.cell_rows();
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
        // Image flags are ignored; unwrapped coordinates are taken as written.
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
        expect_position(traj.frames.at(0).positions.at(0), c.expected[0], c.expected[1], c.expected[2]);
    }
}

TEST(LammpsDump, ElementColumnIsKeptAsWritten) {
    const auto traj = read(frame(5, kBox, "id element type x y z", "1 C 1 0 0 0\n2 O 2 1 1 1\n", 2));
    ASSERT_TRUE(traj.frames[0].elements.has_value());
    EXPECT_EQ(*traj.frames[0].elements, (std::vector<std::string>{"C", "O"}));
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
        {frame(0, kBox, "id type x y z", "1 1 0 0 0\n", 3), "File ends inside frame 1 (expected atom line 2 of 3)"},
        {"ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX\n0 1\n", "File ends inside frame 1 (expected a box line)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
    EXPECT_EQ(error_of("ITEM: TIMESTEP\n"), "File ends inside frame 1 (expected the timestep)");
    try {
        io::parse_dump_file("/nonexistent/traj.dump");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "No such file or directory (os error 2)");
    }
}

TEST(LammpsDump, ArraysTakeTheFirstFramesAtomCount) {
    const std::string atoms3 = "1 1 1 2 3\n2 1 4 5 6\n3 2 7 8 9\n";
    const auto traj = read(frame(0, kBox, "id type x y z", "1 1 1 2 3\n2 1 4 5 6\n", 2) +
                           frame(1, "0 11\n0 21\n0 31\n", "id type x y z", atoms3, 3));
    const io::TrajectoryArrays arrays = io::traj_to_arrays(traj);
    EXPECT_EQ(arrays.n_frames, 2u);
    EXPECT_EQ(arrays.n_atoms, 2u);
    EXPECT_EQ(arrays.positions, (std::vector<double>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(arrays.box(1), Eigen::Vector3d(11, 21, 31).asDiagonal().toDenseMatrix());

    const auto ragged = read(frame(0, kBox, "id type x y z", atoms3, 3) + frame(1, kBox, "id type x y z", "1 1 0 0 0\n", 1));
    try {
        io::traj_to_arrays(ragged);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Frame 2 holds 1 atoms, fewer than the 3 of the first frame");
    }
    EXPECT_THROW(io::traj_to_arrays(io::LammpsTrajectory{}), Error);
}

TEST(LammpsDump, SampleFilesOfOneRunAgree) {
    // Three dumps of the same LAMMPS run: wrapped x, unwrapped xu and scaled xs with elements.
    const auto wrapped = io::parse_dump_file(test::data_file("lj_small_wrapped.dump"));
    const auto unwrapped = io::parse_dump_file(test::data_file("lj_small_unwrapped.dump"));
    const auto scaled = io::parse_dump_file(test::data_file("lj_small_scaled_element.dump"));
    ASSERT_EQ(wrapped.frames.size(), 6u);
    ASSERT_EQ(unwrapped.frames.size(), 6u);
    ASSERT_EQ(scaled.frames.size(), 6u);
    const double edge = 23.6;
    for (std::size_t f = 0; f < 6; ++f) {
        const auto& w = wrapped.frames[f];
        ASSERT_EQ(w.num_atoms, 256u);
        EXPECT_EQ(w.timestep, 200 * f);
        EXPECT_EQ(w.types, scaled.frames[f].types);
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_EQ((*scaled.frames[f].elements)[i], w.types[i] == 1 ? "Ar" : "Kr");
            for (int c = 0; c < 3; ++c) {
                // Scaled coordinates times the box give the wrapped ones (to the dumps' 6 digits);
                // unwrapped ones differ from them by whole box lengths.
                EXPECT_NEAR(scaled.frames[f].positions[i][c], w.positions[i][c], 2e-4);
                const double images = (unwrapped.frames[f].positions[i][c] - w.positions[i][c]) / edge;
                EXPECT_NEAR(images, std::round(images), 1e-5);
            }
        }
    }
}

TEST(LammpsDump, TriclinicSampleAtomsLieInTheRecoveredCell) {
    const auto traj = io::parse_dump_file(test::data_file("lj_small_triclinic.dump"));
    ASSERT_EQ(traj.frames.size(), 4u);
    Eigen::Matrix3d expected;
    expected << 23.6, 0, 0, 2.5, 23.6, 0, -1.5, 1.0, 23.6;
    const io::TrajectoryArrays arrays = io::traj_to_arrays(traj);
    EXPECT_NEAR(std::abs(arrays.box(0).determinant()), 13144.256, 1e-6);
    for (std::size_t f = 0; f < arrays.n_frames; ++f) {
        ASSERT_TRUE(arrays.box(f).isApprox(expected, 1e-12));
        // LAMMPS wraps into its cell, so the atoms of this liquid fill the recovered cell: their
        // fractional coordinates span [0, 1) on every axis (up to the small overshoot between
        // re-neighbouring steps). Taking the bounding box as the cell leaves x below 0.86.
        const Eigen::Matrix3d inv = arrays.box(f).inverse();
        Eigen::Array3d lo = Eigen::Array3d::Constant(1e9), hi = Eigen::Array3d::Constant(-1e9);
        for (std::size_t i = 0; i < arrays.n_atoms; ++i) {
            const double* p = arrays.frame_positions(f) + 3 * i;
            const Eigen::Array3d s = (Eigen::RowVector3d(p[0], p[1], p[2]) * inv).transpose().array();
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
