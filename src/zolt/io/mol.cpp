#include "zolt/io/mol.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "zolt/io/atom_number.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {
namespace {

constexpr std::size_t kCountsMinBytes = 6;
constexpr std::size_t kAtomMinBytes = 34;
constexpr std::size_t kBondMinBytes = 6;
constexpr std::size_t kBondWithTypeBytes = 9;

// Lines of the text with their one-based numbers, read front to back.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : lines_(util::split_lines(text)) {}

    bool next(std::string_view& line) {
        if (pos_ >= lines_.size()) return false;
        line = lines_[pos_++];
        return true;
    }
    std::size_t number() const { return pos_; }  // of the line last returned

private:
    std::vector<std::string_view> lines_;
    std::size_t pos_ = 0;
};

// Bytes [begin, end) of line `number`, trimmed; a cut inside a character names the line.
std::string_view field(std::string_view line, std::size_t number, std::size_t begin, std::size_t end) {
    try {
        return util::trim(util::byte_columns(line, begin, end));
    } catch (const Error& e) {
        throw Error(fmt::format("Cannot cut MOL line {} at columns {}..{}: {}", number, begin, end, e.what()));
    }
}

// A count field: an unsigned integer, 0 when it does not parse.
std::uint64_t lenient_count(std::string_view text) {
    try {
        return util::parse_u64(text);
    } catch (const Error&) {
        return 0;
    }
}

// The bond order of a bond line: columns 6-9 as a float, 1.0 when short or not a number. Type 4
// is the format's aromatic bond, order 1.5 (the writer writes 1.5 as 4).
double bond_order_of(std::string_view line, std::size_t number) {
    if (line.size() < kBondWithTypeBytes) return 1.0;
    const std::string_view type = field(line, number, 6, 9);
    try {
        const double order = util::parse_f64(type);
        return order == 4.0 ? 1.5 : order;
    } catch (const Error&) {
        return 1.0;
    }
}

// The bond type number written for an order: 4 for aromatic, else the order rounded half away
// from zero, 0 for negative orders and NaN, saturating at the largest unsigned value.
std::uint64_t bond_type_of(double order) {
    if (std::abs(order - 1.5) < 0.1) return 4;
    const double rounded = std::round(order);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

// The records of a V2000 file from its title on; `line` is the line last read.
MoleculeTemplate read_records(LineCursor& cursor, std::string_view& line) {
    const std::string title(cursor.next(line) ? util::trim(line) : std::string_view());
    cursor.next(line);
    cursor.next(line);

    if (!cursor.next(line)) throw Error("Unexpected EOF in MOL counts line");
    if (line.find("V3000") != std::string_view::npos) throw Error("V3000 is not supported yet, please use V2000");
    if (line.size() < kCountsMinBytes) throw Error(fmt::format("Invalid MOL counts line: '{}'", line));
    const std::size_t counts_line = cursor.number();
    const std::uint64_t n_atoms = lenient_count(field(line, counts_line, 0, 3));
    const std::uint64_t n_bonds = lenient_count(field(line, counts_line, 3, 6));

    MoleculeTemplate mol;
    for (std::uint64_t k = 0; k < n_atoms; ++k) {
        if (!cursor.next(line)) throw Error("Unexpected EOF in atoms block");
        if (line.size() < kAtomMinBytes) continue;
        const std::size_t number = cursor.number();
        Atom atom;
        atom.res_name = title;
        atom.atom_type = "XX";
        atom.id = k;
        atom.position = {util::parse_finite_f64(field(line, number, 0, 10), "Coordinate x"),
                         util::parse_finite_f64(field(line, number, 10, 20), "Coordinate y"),
                         util::parse_finite_f64(field(line, number, 20, 30), "Coordinate z")};
        atom.element = std::string(field(line, number, 31, 34));
        mol.atoms.push_back(std::move(atom));
    }

    for (std::uint64_t k = 0; k < n_bonds; ++k) {
        if (!cursor.next(line)) throw Error("Unexpected EOF in bonds block");
        if (line.size() < kBondMinBytes) continue;
        const std::size_t number = cursor.number();
        const std::uint64_t i = index_from_atom_number(field(line, number, 0, 3));
        const std::uint64_t j = index_from_atom_number(field(line, number, 3, 6));
        mol.bonds.push_back({i, j, bond_order_of(line, number)});
    }
    check_bond_indices(mol.bonds, mol.atoms.size());
    return mol;
}

}  // namespace

MoleculeTemplate parse_mol(std::string_view text, std::string_view source) {
    if (const auto end = text.find("$$$$"); end != std::string_view::npos) text = text.substr(0, end);
    LineCursor cursor(text);
    std::string_view line;
    try {
        return read_records(cursor, line);
    } catch (const Error& e) {
        util::rethrow_at_line(e, {source, cursor.number(), line});
    }
}

std::string write_mol(const MoleculeTemplate& mol, std::string_view name) {
    // The counts line has three-digit fields: a larger molecule would give a file no reader accepts.
    if (mol.atoms.size() > kMaxMolEntries || mol.bonds.size() > kMaxMolEntries) {
        throw Error(fmt::format("a MOL (V2000) file holds at most {} atoms and {} bonds, this molecule has {} atoms "
                                "and {} bonds; write MOL2 instead",
                                kMaxMolEntries, kMaxMolEntries, mol.atoms.size(), mol.bonds.size()));
    }
    fmt::memory_buffer out;
    auto it = std::back_inserter(out);
    // The title is one line: line breaks inside the name become spaces.
    std::string title(name);
    for (char& c : title) if (c == '\n' || c == '\r') c = ' ';
    fmt::format_to(it, "{}\n  ZOLT-v0.9.1\n\n", title);
    fmt::format_to(it, "{:>3}{:>3}  0  0  0  0  0  0  0  0999 V2000\n", mol.atoms.size(), mol.bonds.size());
    for (const Atom& a : mol.atoms) {
        fmt::format_to(it, "{:>10.4f}{:>10.4f}{:>10.4f} {:<3} 0  0  0  0  0  0  0  0  0  0  0  0\n", a.position.x(),
                       a.position.y(), a.position.z(), a.element);
    }
    for (const Bond& b : mol.bonds) {
        fmt::format_to(it, "{:>3}{:>3}{:>3}  0  0  0  0\n", b.i + 1, b.j + 1, bond_type_of(b.order));
    }
    fmt::format_to(it, "M  END\n");
    return fmt::to_string(out);
}

}  // namespace zolt::io
