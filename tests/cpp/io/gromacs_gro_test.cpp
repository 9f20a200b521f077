/*
 * Checks the GRO reader: opening a file yields the atom records, and repeated calls to next yield
 * the frames in file order until it returns an empty value. Lengths are nm in the file and Å in
 * the results, which is why expected numbers are ten times those in the text. Small files are
 * composed from fixed-column lines so that a field, a byte count or a line number can be broken on
 * purpose. Errors of opening and errors inside a later frame are tested apart, since the latter
 * add the file and line as a second message.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "temp_file.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using test::TempFile;

namespace {

// A fixed-column atom line of 44 characters (no velocities), as GROMACS writes it.
std::string atom_line(int res_nr, const char* res, const char* name, int nr, double x, double y, double z) {
    // The widths are 5 + 5 + 5 + 5 + 3 * 8 = 44. The residue name is left-aligned and the atom
    // name right-aligned, and fields may touch, so they are told apart by column and not by
    // spaces.
    return fmt::format("{:>5}{:<5}{:>5}{:>5}{:>8.3f}{:>8.3f}{:>8.3f}\n", res_nr, res, name, nr, x, y, z);
}

// The frame holds two atoms, an O and one H, and takes five lines with the default box. `shift`
// moves only the x of the first atom, in nm, which lets a test recognise the frame it got.
std::string two_water_frame(double shift, const char* box = "   1.86206   1.86206   1.86206\n") {
    return "water t= 0\n    2\n" + atom_line(1, "SOL", "OW", 1, 0.126 + shift, 1.624, 1.679) +
           atom_line(1, "SOL", "HW1", 2, 0.190, 1.661, 1.747) + box;
}

// Reads to the end and leaves `t` used up, so a second call on the same trajectory returns no
// frames.
std::vector<TrajectoryFrame> all_frames(io::GromacsTrajectory& t) {
    std::vector<TrajectoryFrame> frames;
    while (auto f = t.next()) frames.push_back(std::move(*f));
    return frames;
}

// Calls open alone and never next, so the message returned comes from reading the header and the
// atom records.
std::string open_error(const std::string& text) {
    const TempFile file(text, ".gro");
    try {
        io::GromacsTrajectory::open(file.path());
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(GromacsGro, OpenReadsAtomRecordsAndNextReadsFrames) {
    const TempFile file(two_water_frame(0.0) + two_water_frame(0.1, "   2.0 2.0 2.0 0 0 0.5 0 0.5 0.5\n"), ".gro");
    io::GromacsTrajectory t = io::GromacsTrajectory::open(file.path());
    ASSERT_EQ(t.atoms.size(), 2u);
    EXPECT_EQ(t.atoms[0].res_name, "SOL");
    EXPECT_EQ(t.atoms[0].element, "O");
    EXPECT_EQ(t.atoms[1].element, "H");
    // The index counts from 0, although this atom has number 2 in the file.
    EXPECT_EQ(t.atoms[1].index, 1u);
    EXPECT_EQ(t.atoms[1].type_id, 0u);

    const auto frames = all_frames(t);
    ASSERT_EQ(frames.size(), 2u);
    // nm to Å: (0.126, 1.624, 1.679) nm
    EXPECT_NEAR(frames[0].positions[0][0], 1.26, 1e-12);
    EXPECT_NEAR(frames[0].positions[0][1], 16.24, 1e-12);
    EXPECT_NEAR(frames[0].positions[0][2], 16.79, 1e-12);
    // The second frame was shifted by 0.1 nm: (0.126 + 0.1) * 10 = 2.26 Å.
    EXPECT_NEAR(frames[1].positions[0][0], 2.26, 1e-12);
    EXPECT_TRUE(frames[0].cell.isApprox(Eigen::Vector3d::Constant(18.6206).asDiagonal().toDenseMatrix()));
    // A nine-number box line: v1(x) v2(y) v3(z) v1(y) v1(z) v2(x) v2(z) v3(x) v3(y), nm to Å.
    Eigen::Matrix3d tilted;
    // Eigen fills row by row, while the cell vectors are the columns: v2 = (5, 20, 0) and v3 = (5,
    // 5, 20), from v2(x) = v3(x) = v3(y) = 0.5 nm.
    tilted << 20, 5, 5, 0, 20, 5, 0, 0, 20;
    EXPECT_EQ(frames[1].cell, tilted);
    // The end is lasting: further calls keep returning an empty value and do not throw.
    EXPECT_FALSE(t.next().has_value());
    EXPECT_FALSE(t.next().has_value());
}

TEST(GromacsGro, OpenRefusesBadHeadersAndShortLines) {
    const std::string ow = atom_line(1, "SOL", "OW", 1, 0, 0, 0);
    // Atoms are numbered from 0 in these messages, so "atom 1" is the second atom line, whereas
    // errors inside a frame count atom lines from 1.
    const struct { std::string text; std::string message; } cases[] = {
        {"", "Empty GRO file"},
        {"title\nabc\n", "invalid digit found in string"},
        {"title\n", "cannot parse integer from empty string"},
        {"title\n3\n" + ow + "    1SOL     HW1\n" + ow, "Malformed GRO line at atom 1"},  // 15 characters
        {"title\n2\n" + ow, "Malformed GRO line at atom 1"},                           // file ends early
        // The residue name column ends at byte 10, inside the two-byte "é".
        {"title\n1\n    1SOLVé   OW    1   0.000   0.000   0.000\n",
         "Malformed GRO line at atom 0: byte 10 lies inside a multi-byte character"},
    };
    for (const auto& c : cases) EXPECT_EQ(open_error(c.text), c.message) << c.text;
    EXPECT_EQ(open_error("title\n"), "cannot parse integer from empty string");
}

TEST(GromacsGro, AtomLinesOf44BytesCarryCoordinates) {
    // 43 characters + "\n" = 44 bytes: read, the z field being columns 36..43 plus the line end.
    const std::string full = atom_line(1, "SOL", "OW", 1, 0.1, 0.2, 0.3);  // 44 characters + "\n"
    // Cutting at 43 drops the last digit of z along with the line end, which is then put back. The
    // required 44 bytes include the line end, so this is the shortest line that still carries
    // coordinates.
    const TempFile file("t\n1\n" + full.substr(0, 43) + "\n1 1 1\n", ".gro");
    io::GromacsTrajectory t = io::GromacsTrajectory::open(file.path());
    const auto frames = all_frames(t);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(frames[0].positions[0][2], 3.0, 1e-12);  // "   0.30" read as 0.30 nm
}

// A frame that cannot be read whole is an error naming the frame, with the file and line as its
// cause; a trajectory never ends early without a word.
TEST(GromacsGro, ProblemsInsideAFrameAreErrorsNamingTheFrame) {
    const std::string good = two_water_frame(0.0);
    const std::string ow = atom_line(1, "SOL", "OW", 1, 0, 0, 0), hw = atom_line(1, "SOL", "HW1", 2, 0, 0, 0);
    const struct { std::string tail; std::string message; std::uint64_t line; } cases[] = {
        {"water\n    2\n" + ow, "File ends inside frame index 2 (expected atom line 2 of 2)", 13},
        {"water\n    2\n" + ow + hw, "File ends inside frame index 2 (expected the box line)", 14},
        {"water\n", "File ends inside frame index 2 (expected the atom count)", 11},
        {"water\n    2\n" + ow + hw + "1.0 1.0\n", "A box line holds 3 or 9 numbers, this one 2", 15},
        {"water\n    2\n" + ow + hw + "1.0 x 1.0\n", "invalid float literal", 15},
        {"water\n    2\n" + ow + hw + "1.0 0 1.0\n", "The box lengths 1.0 0 1.0 are not all positive", 15},
        {"water\n    2\n" + ow + hw + "1.0 1.0 1e300\n",
         "The box is not usable: edge c is 1e+301 Å long, beyond 1e+08 Å", 15},
        {"water\n    x\n", "invalid digit found in string", 12},
        {"water\n    1\n    1SOL     OW    1   0.1xx   0.000   0.000\n1 1 1\n", "invalid float literal", 13},
        {"water\n    1\n    1SOL     OW    1     nan   0.000   0.000\n1 1 1\n",
         "Coordinate x must be a finite number (got nan)", 13},
        {"water\n    1\n" + ow.substr(0, 42) + "\n1 1 1\n",
         "Atom line 1 of the frame index 2 is too short to hold coordinates (43 bytes, need 44)", 13},
        // "é" takes bytes 43 and 44, so the z field's end falls inside it.
        {"water\n    1\n    1SOL     OW    1   0.000   0.000 0.0000é\n1 1 1\n",
         "byte 44 lies inside a multi-byte character", 13},
        {"\n\n\nstray\n", "The frame index 2 has a blank atom count line", 14},
    };
    for (const auto& c : cases) {
        const TempFile file(good + good + c.tail, ".gro");
        io::GromacsTrajectory t = io::GromacsTrajectory::open(file.path());
        ASSERT_TRUE(t.next() && t.next()) << c.tail;
        try {
            t.next();
            ADD_FAILURE() << "no error: " << c.tail;
        } catch (const Error& e) {
            // The chain runs from the problem itself to its context, so the first entry says what
            // is wrong and the second where.
            const auto messages = error_messages(e);
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_EQ(messages[0], c.message) << c.tail;
            EXPECT_TRUE(messages[1].starts_with(fmt::format("while reading \"{}\", line {}: ", file.path(), c.line)))
                << messages[1];
        }
        // A failed frame ends the trajectory: next neither repeats the error nor tries to resume
        // at a later frame.
        EXPECT_FALSE(t.next().has_value());
    }
    // Blank lines after the last frame are no frame.
    const TempFile blank_end(good + "\n  \n", ".gro");
    io::GromacsTrajectory t = io::GromacsTrajectory::open(blank_end.path());
    EXPECT_EQ(all_frames(t).size(), 1u);
}

TEST(GromacsGro, ElementGuesses) {
    // Two letters that spell an element win over the first letter alone, in either case, so "CA"
    // is Ca and not C. "HW1" falls back to H because Hw is no element, and "X" stands for no
    // match, including names that are empty or start with a digit.
    const struct { const char* name; const char* element; } cases[] = {
        {"OW", "O"}, {"HW1", "H"}, {"C1", "C"}, {"CA", "Ca"}, {"NA", "Na"}, {"CL", "Cl"}, {"FE", "Fe"},
        {"ca", "Ca"}, {"X1", "X"}, {"", "X"}, {"1H", "X"}, {"Og", "Og"}, {"Q", "X"}, {"S", "S"},
    };
    for (const auto& c : cases) EXPECT_EQ(io::guess_element(c.name), c.element) << c.name;
}

TEST(GromacsGro, SampleWaterFile) {
    io::GromacsTrajectory t = io::GromacsTrajectory::open(test::data_file("water_3frames.gro"));
    ASSERT_EQ(t.atoms.size(), 2652u);
    EXPECT_EQ(t.atoms[0].element, "O");
    EXPECT_EQ(t.atoms[1].element, "H");
    EXPECT_EQ(t.atoms[2651].res_name, "SOL");
    const auto frames = all_frames(t);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) {
        ASSERT_EQ(f.positions.size(), 2652u);
        EXPECT_EQ(f.cell, Eigen::Vector3d::Constant(30.0).asDiagonal().toDenseMatrix());
    }
    // First atom line: "    1SOL     OW    1   0.279   1.357   2.850"
    EXPECT_NEAR(frames[0].positions[0][0], 2.79, 1e-12);
    EXPECT_NEAR(frames[0].positions[0][2], 28.50, 1e-12);
    // Three atoms per water: residue numbers 1 .. 884 are the molecules.
    for (std::size_t i = 0; i < t.atoms.size(); ++i) ASSERT_EQ(t.atoms[i].molecule, i / 3 + 1) << i;
}

TEST(GromacsGro, ResidueNumbersCountOnPastTheFiveDigitWrap) {
    // The residue column has five digits, so the number after 99999 is written as 0. Counting on
    // gives 0 as 100000 and 1 as 100001, which keeps these molecules apart from those numbered 0
    // and 1 at the start of a long file.
    const std::string text = "t\n4\n" + atom_line(99998, "SOL", "OW", 1, 0, 0, 0) + atom_line(99999, "SOL", "OW", 2, 0, 0, 0) +
                             atom_line(0, "SOL", "OW", 3, 0, 0, 0) + atom_line(1, "SOL", "OW", 4, 0, 0, 0) + "1 1 1\n";
    const TempFile file(text, ".gro");
    const auto t = io::GromacsTrajectory::open(file.path());
    std::vector<std::uint64_t> molecules;
    for (const auto& a : t.atoms) molecules.push_back(a.molecule);
    EXPECT_EQ(molecules, (std::vector<std::uint64_t>{99998, 99999, 100000, 100001}));
}

TEST(GromacsGro, FrameRangeSkipsFramesWithoutReadingTheirCoordinates) {
    // Frame 1 carries a coordinate that does not parse: skipped, it does not end the trajectory.
    const std::string bad = "water\n    2\n    1SOL     OW    1   0.1xx   0.000   0.000\n" +
                            atom_line(1, "SOL", "HW1", 2, 0, 0, 0) + "   1 1 1\n";
    const TempFile file(two_water_frame(0.0) + bad + two_water_frame(0.2) + two_water_frame(0.3), ".gro");
    // Step 2 over four frames keeps 0 and 2, so the bad frame 1 is passed over.
    const auto t = io::read_gro_trajectory(file.path(), FrameRange::make(std::nullopt, std::nullopt, 2));
    EXPECT_EQ(t.frame_index, (std::vector<std::size_t>{0, 2}));
    // The argument is the slot among the kept frames: slot 1 is frame 2, with x = (0.126 + 0.2) *
    // 10 = 3.26 Å.
    EXPECT_NEAR(t.frame_positions(1)[0], 3.26, 1e-12);
    // Read, the bad frame is an error.
    EXPECT_THROW(io::read_gro_trajectory(file.path(), FrameRange::make(1, std::nullopt, std::nullopt)), Error);
}
