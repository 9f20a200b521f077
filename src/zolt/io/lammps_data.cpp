/*
 * Reads a LAMMPS data file in one pass and joins its sections afterwards. `read` hands each line
 * to the parser of the current section, which stores masses, atoms and bonds as they come, so the
 * sections may stand in any order. `finish` then checks the counts, refuses repeated bonds, sorts
 * the atoms by id, gives each its mass and element, and turns the atom ids of bonds into indices.
 * That last step is a binary search and needs the sorted atoms. Line numbers are stored with atoms
 * and bonds so that these late checks can still name the line.
 */
#include "zolt/io/lammps_data.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_reader.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {
namespace {

// Columns before the coordinates of each atom style: whether it has a molecule id and a charge.
struct AtomStyle {
    std::string_view name;
    bool molecule;
    bool charge;
    // The 5 are id, type, x, y and z; a molecule id and a charge add one each, so "full" needs 7.
    std::size_t columns() const { return 5 + (molecule ? 1 : 0) + (charge ? 1 : 0); }
};
constexpr AtomStyle kStyles[] = {{"full", true, true},   {"molecular", true, false}, {"bond", true, false},
                                 {"angle", true, false}, {"charge", false, true},    {"atomic", false, false}};

struct MassEntry {
    double mass = 0.0;
    std::string label;  // the comment after the mass
};

// The element a Masses comment starts with, as written: "Cl" of "Cl", "C" of "C_3"; empty
// when it starts with no symbol of the table.
std::string element_of_label(std::string_view label) {
    const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (label.empty() || !is_upper(label[0])) return {};
    // The pair is tried first and needs a lower-case second letter: "Cl1" gives "Cl", while "CA"
    // and "Cx" give "C".
    if (label.size() >= 2 && is_lower(label[1]) && atomic_number_of(label.substr(0, 2)) != 0) {
        return std::string(label.substr(0, 2));
    }
    return atomic_number_of(label.substr(0, 1)) != 0 ? std::string(label.substr(0, 1)) : std::string();
}

// The element whose mass lies within 0.005 amu of `mass`, written as symbols are ("Cl").
std::string element_of_mass(double mass) {
    for (std::uint32_t z = 1; z <= kElementCount; ++z) {
        const ElementRow& row = element_row(z);
        // The margin is narrow so that a bead is not taken for an element: a CH2 bead of 14.027 is
        // 0.02 away from nitrogen's 14.007 and matches nothing.
        if (std::abs(row.mass - mass) < 0.005) {
            std::string symbol(row.symbol);
            // Relies on upper-case symbols in the table: the first letter stays, and 'L' becomes
            // 'l'.
            for (std::size_t k = 1; k < symbol.size(); ++k) symbol[k] = static_cast<char>(symbol[k] - 'A' + 'a');
            return symbol;
        }
    }
    return {};
}

// Good for one call of `read`, since `finish` moves the collected atoms out.
class DataReader {
public:
    explicit DataReader(const std::string& path) : path_(path), reader_(path) {}

    AtomTopology read() {
        std::string line;
        // The title is dropped unread, so a title such as "Atoms" does not open a section.
        if (!reader_.read_line(line)) fail_file("The file is empty (a LAMMPS data file starts with a title line)");
        std::string section;
        // Lives across the lines of the Atoms section: once set, by the heading's comment or from
        // the first atom line, it holds for the atom lines that follow.
        std::optional<AtomStyle> style;
        while (reader_.read_line(line)) {
            const std::size_t hash = line.find('#');
            const std::string_view content = util::trim(std::string_view(line).substr(0, hash));
            if (content.empty()) continue;
            const auto words = util::split_whitespace(content);
            // A leading letter marks a section heading, since data and header lines begin with a
            // number. The whole text is the name, so sections not handled below, such as "Pair
            // Coeffs", have their lines passed over.
            if ((content[0] >= 'A' && content[0] <= 'Z') || (content[0] >= 'a' && content[0] <= 'z')) {
                section = std::string(content);
                // `line.substr` makes a temporary, so the trimmed view is valid only within this
                // statement; `style_of` returns a row of `kStyles`, and `read_mass` below copies
                // its comment.
                if (section == "Atoms") style = style_of(hash == std::string::npos ? "" : util::trim(line.substr(hash + 1)));
                continue;
            }
            if (section.empty()) {
                read_header(words);
            } else if (section == "Masses") {
                read_mass(words, hash == std::string::npos ? "" : util::trim(line.substr(hash + 1)));
            } else if (section == "Atoms") {
                read_atom(words, style);
            } else if (section == "Bonds") {
                read_bond(words);
            }
        }
        return finish();
    }

private:
    struct BondIds {
        std::uint64_t a, b, line;
    };

    // A `line` of 0 stands for the line last read; checks made after the end of the file must pass
    // the stored number instead.
    [[noreturn]] void fail(const std::string& message, std::uint64_t line = 0) const {
        throw Error(fmt::format("{}, line {}: {}", path_, line ? line : reader_.line_number(), message));
    }
    [[noreturn]] void fail_file(const std::string& message) const { throw Error(fmt::format("{}: {}", path_, message)); }
    std::uint64_t number(std::string_view word) const {
        try {
            return util::parse_u64(word);
        } catch (const Error& e) {
            fail(fmt::format("{} ({})", e.what(), util::quoted(word)));
        }
    }

    void read_header(const std::vector<std::string_view>& words) {
        // The exact word count keeps "2 atom types" (three words) and "0 10 xlo xhi" (four) from
        // being taken for counts.
        if (words.size() != 2) return;
        if (words[1] == "atoms") n_atoms_ = number(words[0]);
        if (words[1] == "bonds") n_bonds_ = number(words[0]);
    }

    std::optional<AtomStyle> style_of(std::string_view comment) const {
        // No comment is no error: `read_atom` then settles the style from the first atom line.
        if (comment.empty()) return std::nullopt;
        const std::string_view name = util::split_whitespace(comment).front();
        for (const AtomStyle& s : kStyles) {
            if (s.name == name) return s;
        }
        fail(fmt::format("Atom style \"{}\" is not read (full, molecular, bond, angle, charge and atomic are)", name));
    }

    void read_mass(const std::vector<std::string_view>& words, std::string_view comment) {
        if (words.size() < 2) fail("A mass line needs a type and a mass");
        double mass = 0.0;
        try {
            mass = util::parse_f64(words[1]);
        } catch (const Error& e) {
            fail(e.what());
        }
        // A type listed again replaces its earlier entry.
        masses_[number(words[0])] = MassEntry{mass, std::string(comment)};
    }

    // A bond of an atom with itself has no direction: the analyses of bond vectors would divide
    // by its zero length.
    void read_bond(const std::vector<std::string_view>& words) {
        if (words.size() < 4) fail("A bond line needs an id, a type and two atom ids");
        const std::uint64_t a = number(words[2]), b = number(words[3]);
        if (a == b) fail(fmt::format("Bond {} joins atom id {} to itself", words[0], a));
        // Ids are kept as written, because the atoms they name may not have been read yet and have
        // no final index before `finish`.
        bond_ids_.push_back({a, b, reader_.line_number()});
    }

    // A bond listed twice (in either direction) would weigh twice in every average over bonds.
    void refuse_repeated_bonds() const {
        struct Key {
            std::uint64_t low, high, line;
            // Compares in the order of declaration, so sorting puts equal pairs side by side with
            // the earliest line first.
            auto operator<=>(const Key&) const = default;
        };
        std::vector<Key> keys;
        keys.reserve(bond_ids_.size());
        // Ordering the two ids gives 3-5 and 5-3 the same key.
        for (const BondIds& b : bond_ids_) keys.push_back({std::min(b.a, b.b), std::max(b.a, b.b), b.line});
        std::sort(keys.begin(), keys.end());
        // The repetition that comes first in the file, with the line of the bond it repeats.
        const Key* repeat = nullptr;
        const Key* original = nullptr;
        for (std::size_t k = 1, first = 0; k < keys.size(); ++k) {
            if (keys[k].low != keys[first].low || keys[k].high != keys[first].high) {
                first = k;
            } else if (!repeat || keys[k].line < repeat->line) {
                repeat = &keys[k];
                original = &keys[first];
            }
        }
        if (repeat) {
            fail(fmt::format("The bond between atom ids {} and {} is listed twice (first on line {})", repeat->low,
                             repeat->high, original->line),
                 repeat->line);
        }
    }

    void read_atom(const std::vector<std::string_view>& words, std::optional<AtomStyle>& style) {
        if (!style) {
            // No style comment: told apart by the column count, with or without image flags.
            const std::size_t n = words.size();
            // The second count of each pair includes three image flags. Six words also fit bond,
            // angle and charge; they are read as molecular, so a file of style charge has to name
            // its style in the heading's comment.
            const std::string_view name = (n == 7 || n == 10) ? "full" : (n == 6 || n == 9) ? "molecular"
                                          : (n == 5 || n == 8)   ? "atomic" : "";
            if (name.empty()) fail(fmt::format("An atom line of {} words fits no atom style", n));
            style = *std::find_if(std::begin(kStyles), std::end(kStyles), [&](const AtomStyle& s) { return s.name == name; });
        }
        // Only a shortage is refused; image flags and other trailing words are ignored.
        if (words.size() < style->columns()) {
            fail(fmt::format("An atom line of style {} needs {} words (found {})", style->name, style->columns(), words.size()));
        }
        AtomInfo info;
        info.id = number(words[0]);
        info.molecule = style->molecule ? number(words[1]) : 0;
        // A molecule id pushes the type one column along: in style full, "7 2 3 -0.5 ..." is atom
        // 7, molecule 2, type 3. Charge and coordinates are not parsed.
        info.type_id = number(words[style->molecule ? 2 : 1]);
        atoms_.push_back(std::move(info));
        atom_lines_.push_back(reader_.line_number());
    }

    AtomTopology finish() {
        if (atoms_.empty()) fail_file("The file has no Atoms section");
        // The count is compared only if the header gave one.
        if (n_atoms_ && *n_atoms_ != atoms_.size()) {
            fail_file(fmt::format("The header announces {} atoms, the Atoms section holds {}", *n_atoms_, atoms_.size()));
        }
        if (n_bonds_ && *n_bonds_ != bond_ids_.size()) {
            fail_file(fmt::format("The header announces {} bonds, the Bonds section holds {}", *n_bonds_, bond_ids_.size()));
        }
        refuse_repeated_bonds();
        std::vector<std::size_t> order(atoms_.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        // Positions are sorted rather than the atoms, so `order[k]` still leads to the atom's line
        // number. Stability keeps equal ids in file order, which makes the later listing the one
        // reported as the duplicate.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return atoms_[a].id < atoms_[b].id; });
        AtomTopology out;
        out.atoms.reserve(atoms_.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            AtomInfo info = std::move(atoms_[order[k]]);
            // Equal ids are neighbours after the sort, so comparing with the previous atom finds
            // every duplicate.
            if (k > 0 && info.id == out.atoms.back().id) fail(fmt::format("Atom id {} is listed twice", info.id), atom_lines_[order[k]]);
            info.index = k;
            info.res_name = "UNK";
            const auto mass = masses_.find(info.type_id);
            // A type without a mass entry keeps its element empty here and falls to the type
            // number below.
            if (mass != masses_.end()) {
                info.mass = mass->second.mass;
                info.element = element_of_label(mass->second.label);
                if (info.element.empty()) info.element = element_of_mass(info.mass);
            }
            if (info.element.empty()) info.element = std::to_string(info.type_id);
            out.atoms.push_back(std::move(info));
        }
        const auto index_of = [&](std::uint64_t id, std::uint64_t line) {
            // Works because `out.atoms` is complete and ascending by id; ids may have gaps, so an
            // id cannot serve as an index itself.
            const auto it = std::lower_bound(out.atoms.begin(), out.atoms.end(), id,
                                             [](const AtomInfo& a, std::uint64_t v) { return a.id < v; });
            if (it == out.atoms.end() || it->id != id) fail(fmt::format("A bond names atom id {}, which the Atoms section does not hold", id), line);
            return static_cast<std::uint64_t>(it - out.atoms.begin());
        };
        out.bonds.reserve(bond_ids_.size());
        for (const BondIds& b : bond_ids_) out.bonds.push_back({index_of(b.a, b.line), index_of(b.b, b.line)});
        return out;
    }

    std::string path_;
    util::LineReader reader_;
    // Unset when the header gives no count, which differs from an announced 0.
    std::optional<std::uint64_t> n_atoms_, n_bonds_;
    std::map<std::uint64_t, MassEntry> masses_;
    std::vector<AtomInfo> atoms_;
    // Runs parallel to `atoms_`: entry k is the line of atom k in file order.
    std::vector<std::uint64_t> atom_lines_;
    std::vector<BondIds> bond_ids_;
};

}  // namespace

AtomTopology read_lammps_data_topology(const std::string& path) { return DataReader(path).read(); }

}  // namespace zolt::io
