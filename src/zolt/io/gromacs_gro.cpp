#include "zolt/io/gromacs_gro.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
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
constexpr std::size_t kMinCoordinateLine = 44;
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 20;

// Residue numbers are written modulo 100000.
constexpr std::uint64_t kResidueWrap = 100000;

std::uint64_t residue_number(std::string_view line) {
    try {
        return util::parse_u64(util::trim(util::byte_columns(line, 0, 5)));
    } catch (const Error&) {
        return 0;
    }
}

double nm_field(std::string_view line, std::size_t begin, std::size_t end) {
    return 10.0 * util::parse_f64(util::trim(util::byte_columns(line, begin, end)));
}

}  // namespace

std::string guess_element(std::string_view atom_name) {
    if (atom_name.empty()) return "X";
    const std::string upper = util::to_upper(atom_name);
    if (upper.size() >= 2) {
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

GromacsTrajectory::GromacsTrajectory(std::vector<AtomInfo> atoms_in, util::LineReader reader)
    : atoms(std::move(atoms_in)), reader_(std::move(reader)) {}

GromacsTrajectory GromacsTrajectory::open(const std::string& path, std::uint64_t offset) {
    std::vector<AtomInfo> atoms;
    {
        util::LineReader first(path);
        first.seek(offset);
        std::string line;
        if (!first.read_line(line)) throw Error("Empty GRO file");
        first.read_line(line);
        const std::uint64_t count = util::parse_u64(util::trim(line));
        atoms.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
        std::uint64_t previous_residue = 0, wraps = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            first.read_line(line);
            if (line.size() < kMinNameLine) throw Error(fmt::format("Malformed GRO line at atom {}", i));
            AtomInfo info;
            try {
                info.res_name = std::string(util::trim(util::byte_columns(line, 5, 10)));
                info.element = guess_element(util::trim(util::byte_columns(line, 10, 15)));
            } catch (const Error& e) {
                throw Error(fmt::format("Malformed GRO line at atom {}: {}", i, e.what()));
            }
            info.index = i;
            info.type_id = 0;
            const std::uint64_t residue = residue_number(line);
            if (i > 0 && previous_residue == kResidueWrap - 1 && residue == 0) ++wraps;
            previous_residue = residue;
            info.molecule = residue == 0 && wraps == 0 ? 0 : residue + wraps * kResidueWrap;
            atoms.push_back(std::move(info));
        }
    }
    util::LineReader reader(path);
    reader.seek(offset);
    return GromacsTrajectory(std::move(atoms), std::move(reader));
}

std::optional<TrajectoryFrame> GromacsTrajectory::next() {
    if (!reader_) return std::nullopt;
    std::optional<TrajectoryFrame> frame;
    try {
        frame = read_frame();
    } catch (const Error&) {
        frame.reset();
    }
    if (!frame) reader_.reset();
    return frame;
}

bool GromacsTrajectory::skip() {
    if (!reader_) return false;
    util::LineReader& reader = *reader_;
    bool whole = reader.read_line(line_) && reader.read_line(line_);
    if (whole) {
        try {
            const std::uint64_t count = util::parse_u64(util::trim(line_));
            for (std::uint64_t i = 0; i <= count && whole; ++i) whole = reader.read_line(line_);  // atoms, box
        } catch (const Error&) {
            whole = false;
        }
    }
    if (!whole) reader_.reset();
    return whole;
}

std::optional<TrajectoryFrame> GromacsTrajectory::read_frame() {
    util::LineReader& reader = *reader_;
    if (!reader.read_line(line_)) return std::nullopt;
    if (!reader.read_line(line_)) return std::nullopt;
    const std::uint64_t count = util::parse_u64(util::trim(line_));
    TrajectoryFrame frame;
    frame.positions.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!reader.read_line(line_)) return std::nullopt;
        if (line_.size() < kMinCoordinateLine) continue;
        frame.positions.push_back({nm_field(line_, 20, 28), nm_field(line_, 28, 36), nm_field(line_, 36, 44)});
    }
    if (!reader.read_line(line_)) return std::nullopt;
    const auto words = util::split_whitespace(line_);
    if (words.size() < 3) return std::nullopt;
    for (int axis = 0; axis < 3; ++axis) frame.cell(axis, axis) = 10.0 * util::parse_f64(words[axis]);
    return frame;
}

Trajectory read_gro_trajectory(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                               const FrameStart& from) {
    GromacsTrajectory trajectory = GromacsTrajectory::open(path, from.offset);
    TrajectoryPacker packer(Continuity::wrapped, trajectory.atoms.size());
    // Atom lines too short to carry coordinates are dropped from a frame's positions, which
    // would shift every later atom against its record: the packer refuses such frames.
    for (std::size_t index = from.index; !range.past_end(index); ++index) {
        if (!range.contains(index)) {
            if (!trajectory.skip()) break;
            continue;
        }
        const auto frame = trajectory.next();
        if (!frame) break;
        packer.add(index, *frame);
        util::check_interrupt();
        if (progress) progress->advance();
    }
    if (packer.frames() == 0) throw Error("No frames found in GRO file");
    std::vector<AtomInfo> atoms = std::move(trajectory.atoms);
    return std::move(packer).finish(std::move(atoms));
}

}  // namespace zolt::io
