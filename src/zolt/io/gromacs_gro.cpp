/*
 * Turns GRO text into atom records, positions in Å and cells. `open` takes the atom records from
 * the starting frame with one reader, then gives the trajectory a second reader set to the same
 * offset, so the first `next` or `skip` meets that frame again. Both calls go through
 * `read_frame`, which drops the reader at the end or on an error and so ends the sequence for
 * good. The steps share `line_`, the line last read, which the error messages quote.
 * `read_gro_trajectory` walks the frames in file order, skipping or packing each by its index.
 */
#include "zolt/io/gromacs_gro.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/text.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::io {
namespace {

// The periodic table in order of atomic number, for guessing elements from atom names.
constexpr std::string_view kSymbols[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar",
    "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
    "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe",
    "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf",
    "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs",
    "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};
static_assert(std::size(kSymbols) == 118);

// Atom lines shorter than these (terminator included) are refused by open / skipped by next.
constexpr std::size_t kMinNameLine = 20;
// Three coordinate fields of 8 bytes follow the first 20 bytes: 20 + 3 * 8 = 44.
constexpr std::size_t kMinCoordinateLine = 44;
// Caps the memory reserved on the word of a count in the file; a larger frame still reads, its
// vectors growing as lines arrive.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 20;

// Residue numbers are written modulo 100000.
constexpr std::uint64_t kResidueWrap = 100000;

// An unreadable field gives the same 0 as a wrapped number, so the wrap test in
// `read_atom_records` counts either one when it follows 99999.
std::uint64_t residue_number(std::string_view line) {
    try {
        return util::parse_u64(util::trim(util::byte_columns(line, 0, 5)));
    } catch (const Error&) {
        return 0;
    }
}

// Fields are cut by byte position, not at blanks, because full-width GRO numbers touch:
// "-100.001-200.002" is two fields. The factor 10 turns 1.234 nm into 12.34 Å.
double nm_field(std::string_view line, std::size_t begin, std::size_t end, std::string_view what) {
    return 10.0 * util::parse_finite_f64(util::trim(util::byte_columns(line, begin, end)), what);
}

// The cell of a box line in nm: v1(x) v2(y) v3(z), then for a triclinic box v1(y) v1(z) v2(x)
// v2(z) v3(x) v3(y), the vectors becoming the columns a, b, c (Å).
Eigen::Matrix3d box_cell(std::string_view line) {
    const auto words = util::split_whitespace(line);
    if (words.size() != 3 && words.size() != 9) {
        throw Error(fmt::format("A box line holds 3 or 9 numbers, this one {}", words.size()));
    }
    // The zeros stand for the six numbers a three-number box leaves out, which makes its cell
    // rectangular.
    double v[9] = {};
    for (std::size_t k = 0; k < words.size(); ++k) v[k] = 10.0 * util::parse_finite_f64(words[k], "A box number");
    if (!(v[0] > 0.0 && v[1] > 0.0 && v[2] > 0.0)) {
        // The message shows the words as the file has them, in nm, not the converted values.
        throw Error(fmt::format("The box lengths {} {} {} are not all positive", words[0], words[1], words[2]));
    }
    Eigen::Matrix3d cell;
    // Eigen's comma fill goes row by row, so each row takes one component of a, b and c. For "5 5
    // 5 0 0 2.5 0 0 0", v[5] is 25 and v[1] is 50, giving b = (25, 50, 0).
    cell << v[0], v[5], v[7], v[3], v[1], v[8], v[4], v[6], v[2];
    if (const std::string fault = cell_fault(cell); !fault.empty()) throw Error("The box is not usable: " + fault);
    return cell;
}

// The atom records of the frame whose title `reader` has just read into `line`.
std::vector<AtomInfo> read_atom_records(util::LineReader& reader, std::string& line) {
    std::vector<AtomInfo> atoms;
    reader.read_line(line);
    const std::uint64_t count = util::parse_u64(util::trim(line));
    atoms.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
    std::uint64_t previous_residue = 0, wraps = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        reader.read_line(line);
        // Coordinates are not looked at here, so the shorter limit is enough; `read_frame_body`
        // applies the longer one. Atoms count from 0 in these messages, but from 1 in those of
        // `read_frame_body`.
        if (line.size() < kMinNameLine) throw Error(fmt::format("Malformed GRO line at atom {}", i));
        AtomInfo info;
        try {
            info.res_name = std::string(util::trim(util::byte_columns(line, 5, 10)));
            info.element = guess_element(util::trim(util::byte_columns(line, 10, 15)));
        } catch (const Error& e) {
            throw Error(fmt::format("Malformed GRO line at atom {}: {}", i, e.what()));
        }
        // The index is the line's position in the frame; the atom number written in the line is
        // not read, so it may wrap or repeat.
        info.index = i;
        info.type_id = 0;
        const std::uint64_t residue = residue_number(line);
        // Only a direct step from 99999 to 0 counts, once for each wrap, however many atoms share
        // residue 0. Residues 99999, 0, 0, 1 become molecules 99999, 100000, 100000, 100001.
        if (i > 0 && previous_residue == kResidueWrap - 1 && residue == 0) ++wraps;
        previous_residue = residue;
        info.molecule = residue == 0 && wraps == 0 ? 0 : residue + wraps * kResidueWrap;
        atoms.push_back(std::move(info));
    }
    return atoms;
}

}  // namespace

std::string guess_element(std::string_view atom_name) {
    if (atom_name.empty()) return "X";
    const std::string upper = util::to_upper(atom_name);
    if (upper.size() >= 2) {
        // The two-letter pass runs over the whole table before any one-letter symbol is tried, so
        // "NA1" gives "Na", not "N". "C1" matches no pair and falls through to "C"; "1HB" starts
        // with a digit and ends as "X".
        for (std::string_view symbol : kSymbols) {
            if (symbol.size() == 2 && util::ascii_upper(symbol) == std::string_view(upper).substr(0, 2)) {
                return std::string(symbol);
            }
        }
    }
    for (std::string_view symbol : kSymbols) {
        if (symbol.size() == 1 && symbol[0] == upper[0]) return std::string(symbol);
    }
    return "X";
}

// `first_index` only numbers the frames in messages; `reader` must already stand on a title line.
GromacsTrajectory::GromacsTrajectory(std::vector<AtomInfo> atoms_in, util::LineReader reader, std::size_t first_index)
    : atoms(std::move(atoms_in)), reader_(std::move(reader)), index_(first_index) {}

GromacsTrajectory GromacsTrajectory::open(const std::string& path, std::uint64_t offset, std::size_t first_index) {
    std::vector<AtomInfo> atoms;
    {
        util::LineReader first(path);
        first.seek(offset);
        // From the middle of a line, the rest of that line would pass for a title. Only the line
        // start is tested, so the caller must give the offset of a title.
        if (!first.at_line_start()) {
            throw Error(fmt::format("Byte offset {} of {} is not the start of a line, so no frame starts there", offset,
                                    util::quoted(path)));
        }
        std::string line;
        if (!first.read_line(line)) throw Error("Empty GRO file");
        try {
            atoms = read_atom_records(first, line);
        } catch (const Error& e) {
            util::rethrow_at_line(e, {path, first.line_number(), line});
        }
    }
    // The first reader has gone past the atom lines and stands before the box line, so frame
    // reading needs one that starts at the title again.
    util::LineReader reader(path);
    reader.seek(offset);
    return GromacsTrajectory(std::move(atoms), std::move(reader), first_index);
}

std::optional<TrajectoryFrame> GromacsTrajectory::next() {
    TrajectoryFrame frame;
    if (!read_frame(&frame)) return std::nullopt;
    return frame;
}

std::optional<FrameLocation> GromacsTrajectory::skip() { return read_frame(nullptr); }

std::optional<FrameLocation> GromacsTrajectory::read_frame(TrajectoryFrame* frame) {
    // An empty `reader_` marks a trajectory that has ended or failed.
    if (!reader_) return std::nullopt;
    util::LineReader& reader = *reader_;
    // The offset is taken before the title is read, so it can serve as the start of this frame;
    // the atom count is filled in by `read_frame_body`.
    FrameLocation where{reader.bytes_read(), 0};
    bool whole = false;
    try {
        whole = reader.read_line(line_) && read_frame_body(frame, where.n_atoms);
    } catch (const Error& e) {
        // `reader` refers into `reader_`, so the path and line number are copied out before the
        // reset destroys it.
        const std::string path = reader.path();
        const std::uint64_t line_number = reader.line_number();
        reader_.reset();
        util::rethrow_at_line(e, {path, line_number, line_});
    }
    if (!whole) {
        reader_.reset();
        return std::nullopt;
    }
    // Advanced only after a whole frame, so that an error message names the frame being read.
    ++index_;
    return where;
}

// For a line the frame cannot do without: here the end of the file is an error, not the end of the
// trajectory. The reference is to `line_`, which the next read overwrites.
const std::string& GromacsTrajectory::next_line(std::string_view what) {
    if (!reader_->read_line(line_)) throw Error(fmt::format("File ends inside {} (expected {})", frame_name(index_), what));
    return line_;
}

bool GromacsTrajectory::read_frame_body(TrajectoryFrame* frame, std::uint64_t& count) {
    // Blank lines at the end of the file follow the last frame; a blank title starts a frame.
    const bool blank_title = util::trim(line_).empty();
    if (!reader_->read_line(line_)) {
        if (blank_title) return false;
        throw Error(fmt::format("File ends inside {} (expected the atom count)", frame_name(index_)));
    }
    // Two blank lines are either the tail of the file or a blank title with its count missing.
    // Reading on decides: nothing but blank lines up to the end means no more frames, any text
    // means a broken frame.
    if (blank_title && util::trim(line_).empty()) {
        while (reader_->read_line(line_)) {
            if (!util::trim(line_).empty()) throw Error(fmt::format("The {} has a blank atom count line", frame_name(index_)));
        }
        return false;
    }
    count = util::parse_u64(util::trim(line_));
    if (frame) frame->positions.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!reader_->read_line(line_)) {
            throw Error(fmt::format("File ends inside {} (expected atom line {} of {})", frame_name(index_), i + 1, count));
        }
        // A skipped atom line is only counted; neither its length nor its numbers are checked.
        if (!frame) continue;
        if (line_.size() < kMinCoordinateLine) {
            throw Error(fmt::format("Atom line {} of the {} is too short to hold coordinates ({} bytes, need {})", i + 1,
                                    frame_name(index_), line_.size(), kMinCoordinateLine));
        }
        frame->positions.push_back({nm_field(line_, 20, 28, "Coordinate x"), nm_field(line_, 28, 36, "Coordinate y"),
                                    nm_field(line_, 36, 44, "Coordinate z")});
    }
    // Read even when skipping, so that the reader is left on the next frame's title.
    next_line("the box line");
    if (frame) frame->cell = box_cell(line_);
    return true;
}

Trajectory read_gro_trajectory(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                               const FrameStart& from) {
    GromacsTrajectory trajectory = GromacsTrajectory::open(path, from.offset, from.index);
    // GRO lines carry no image flags, hence `wrapped`; the number of atom records is what the
    // packed frames are measured against.
    TrajectoryPacker packer(Continuity::wrapped, trajectory.atoms.size());
    // The range is tested before reading, so a broken frame beyond its end does no harm to the
    // frames kept.
    for (std::size_t index = from.index; !range.past_end(index); ++index) {
        if (!range.contains(index)) {
            // Unwanted frames are still walked line by line, since where the next one starts is
            // known only from the atom count.
            if (!trajectory.skip()) break;
            continue;
        }
        const auto frame = trajectory.next();
        if (!frame) break;
        packer.add(index, *frame);
        util::check_interrupt();
        if (progress) progress->advance();
    }
    // Reached with nothing packed when the file ends before the first index the range keeps, as
    // well as for a file without frames.
    if (packer.frames() == 0) throw Error("No frames found in GRO file");
    std::vector<AtomInfo> atoms = std::move(trajectory.atoms);
    return std::move(packer).finish(std::move(atoms));
}

}  // namespace zolt::io
