#include "zolt/io/gromacs_gro.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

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

GromacsTrajectory GromacsTrajectory::open(const std::string& path) {
    std::vector<AtomInfo> atoms;
    {
        util::LineReader first(path);
        std::string line;
        if (!first.read_line(line)) throw Error("Empty GRO file");
        first.read_line(line);
        const std::uint64_t count = util::parse_u64(util::trim(line));
        atoms.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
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
            atoms.push_back(std::move(info));
        }
    }
    return GromacsTrajectory(std::move(atoms), util::LineReader(path));
}

std::optional<GroFrame> GromacsTrajectory::next() {
    if (!reader_) return std::nullopt;
    std::optional<GroFrame> frame;
    try {
        frame = read_frame();
    } catch (const Error&) {
        frame.reset();
    }
    if (!frame) reader_.reset();
    return frame;
}

std::optional<GroFrame> GromacsTrajectory::read_frame() {
    util::LineReader& reader = *reader_;
    if (!reader.read_line(line_)) return std::nullopt;
    if (!reader.read_line(line_)) return std::nullopt;
    const std::uint64_t count = util::parse_u64(util::trim(line_));
    GroFrame frame;
    frame.positions.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!reader.read_line(line_)) return std::nullopt;
        if (line_.size() < kMinCoordinateLine) continue;
        frame.positions.push_back({nm_field(line_, 20, 28), nm_field(line_, 28, 36), nm_field(line_, 36, 44)});
    }
    if (!reader.read_line(line_)) return std::nullopt;
    const auto words = util::split_whitespace(line_);
    if (words.size() < 3) return std::nullopt;
    for (int axis = 0; axis < 3; ++axis) frame.box(axis, axis) = 10.0 * util::parse_f64(words[axis]);
    return frame;
}

}  // namespace zolt::io
