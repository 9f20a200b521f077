/*
 * Turns Tripos MOL2 text into atoms, bonds and an optional cell, and writes a system back as MOL2.
 * Reading is one pass over the lines: each section header sets the state that decides how the
 * following lines are read, and both public readers repackage the result of that pass. Bond checks
 * and residue assignment wait until the pass ends because they need the complete atom list. Bonds
 * hold zero-based positions in memory and one-based numbers in the text.
 */
#include "zolt/io/mol2.hpp"

#include <cctype>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "zolt/io/atom_number.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

enum class Section { None, Molecule, Atom, Bond, Crysin, Other };

// The name must match exactly: "ATOM" selects a section, while "atom" or "ATOM x" gives Other,
// whose lines are skipped.
Section section_of(std::string_view name) {
    if (name == "MOLECULE") return Section::Molecule;
    if (name == "ATOM") return Section::Atom;
    if (name == "BOND") return Section::Bond;
    if (name == "CRYSIN") return Section::Crysin;
    return Section::Other;
}

// Aromatic and amide bonds share order 1.5, so they cannot be told apart afterwards; types without
// a case here count as single.
double bond_order_of(std::string_view type) {
    if (type == "2") return 2.0;
    if (type == "3") return 3.0;
    if (type == "ar" || type == "am") return 1.5;
    return 1.0;
}

// The tolerance absorbs small deviations: 1.45 gives "ar" and 2.05 gives "2", while 1.7 is near
// none of the three and gives "1". NaN fails each comparison and also gives "1".
const char* bond_type_of(double order) {
    if (std::abs(order - 1.5) < 0.1) return "ar";
    if (std::abs(order - 2.0) < 0.1) return "2";
    if (std::abs(order - 3.0) < 0.1) return "3";
    return "1";
}

// The element of an atom name ("C12", "Cl3", "H"): its leading letters, two when they spell an
// element, else one.
std::string element_of_name(std::string_view name) {
    std::size_t letters = 0;
    while (letters < name.size() && letters < 2 && std::isalpha(static_cast<unsigned char>(name[letters]))) ++letters;
    // "Cl3" yields "Cl" when the lookup knows it; "C12" stops at one letter and yields "C". A name
    // that starts with a digit yields an empty string.
    if (letters == 2 && atomic_number_of(name.substr(0, 2)) != 0) return std::string(name.substr(0, 2));
    return std::string(name.substr(0, std::min<std::size_t>(letters, 1)));
}

// Needs at least six columns, which the caller checks. The molecule name is the one known so far,
// so MOLECULE has to come before ATOM for residues to receive it.
Atom read_atom(const std::vector<std::string_view>& t, const std::string& molecule_name) {
    Atom atom;
    atom.id = index_from_atom_number(t[0]);
    atom.position = {util::parse_finite_f64(t[2], "Coordinate x"), util::parse_finite_f64(t[3], "Coordinate y"),
                     util::parse_finite_f64(t[4], "Coordinate z")};
    atom.atom_type = std::string(t[5]);
    // Tripos types start with the element ("C.3", "Cl"); force-field types in lower case (GAFF2's
    // "c3", "ca", "hc") do not, and the atom name tells the element instead.
    const bool force_field_type = !t[5].empty() && std::islower(static_cast<unsigned char>(t[5][0]));
    // "C.3" is cut at the dot to "C"; "Cl" has no dot, so find returns npos and substr keeps the
    // whole type.
    atom.element = force_field_type ? element_of_name(t[1]) : std::string(t[5].substr(0, t[5].find('.')));
    if (t.size() >= 9) {
        // An unreadable charge becomes 0 and the atom is kept, whereas an unreadable coordinate
        // fails the whole read.
        try {
            atom.charge = util::parse_f64(t[8]);
        } catch (const Error&) {
            atom.charge = 0.0;
        }
    }
    atom.res_name = molecule_name;
    return atom;
}

// The substructure (residue) an ATOM line names in its seventh and eighth columns, when both
// are there and the number reads.
struct Substructure {
    std::uint64_t id = 0;
    // A view into the parsed text, so it must not outlive that text; apply_substructures copies it
    // into the atom.
    std::string_view name;
};

std::optional<Substructure> substructure_of(const std::vector<std::string_view>& t) {
    if (t.size() < 8) return std::nullopt;
    try {
        return Substructure{util::parse_u64(t[6]), t[7]};
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A file whose atoms name more than one substructure number (a cell of many molecules) keeps
// each atom's substructure as its residue; a file of one substructure keeps the molecule name.
void apply_substructures(std::vector<Atom>& atoms, const std::vector<std::optional<Substructure>>& substructures) {
    // Only ids are compared: 1, 1, 2 counts as several, while 1, 1, 1 leaves the atoms untouched
    // even if the names differ.
    const std::optional<Substructure>* first = nullptr;
    bool several = false;
    for (const auto& s : substructures) {
        if (!s) continue;
        if (first == nullptr) first = &s;
        else if (s->id != (*first)->id) several = true;
    }
    if (!several) return;
    // Both vectors are indexed together, so they must have equal length. An atom without a
    // readable substructure keeps the molecule name.
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        if (!substructures[k]) continue;
        atoms[k].res_id = substructures[k]->id;
        atoms[k].res_name = std::string(substructures[k]->name);
    }
}

// Why CRYSIN lengths and angles (degrees) give no usable cell, or an empty string.
std::string crysin_fault(const double (&v)[6], const Eigen::Matrix3d& cell) {
    // The negated form also rejects NaN, for which each comparison is false.
    if (!(v[0] > 0.0 && v[1] > 0.0 && v[2] > 0.0)) return "a length is not positive";
    for (int k = 3; k < 6; ++k) {
        if (!(v[k] > 0.0 && v[k] < 180.0)) return "an angle is not between 0 and 180 degrees";
    }
    // Angles that pass one by one may still not fit together: 60, 60, 150 with unit lengths puts a
    // negative number under the square root and NaN in the cell, so the matrix is examined too.
    return cell_fault(cell);
}

// A value as one whitespace-free column, `fallback` when it is empty.
std::string column_text(std::string_view value, const char* fallback) {
    std::string token = util::single_token(value, "_");
    return token.empty() ? std::string(fallback) : token;
}

double angle_degrees(const Eigen::Vector3d& u, const Eigen::Vector3d& v) {
    return std::acos(u.dot(v) / (u.norm() * v.norm())) * kRadToDeg;
}

}  // namespace

// The columns are the cell vectors: a lies along x, b in the xy plane, and c points to positive z.
// Lengths 10, 10, 10 with angles 90, 90, 120 give about (10, 0, 0), (-5, 8.66, 0) and (0, 0, 10).
Eigen::Matrix3d cell_from_parameters(double a, double b, double c, double alpha, double beta, double gamma) {
    const double ca = std::cos(alpha * kDegToRad), cb = std::cos(beta * kDegToRad);
    const double cg = std::cos(gamma * kDegToRad), sg = std::sin(gamma * kDegToRad);
    const double cx = c * cb;
    // Follows from requiring b·c = |b||c|cos(alpha) with cx already fixed; gamma must keep its
    // sine away from zero.
    const double cy = c * (ca - cb * cg) / sg;
    Eigen::Matrix3d cell;
    cell.col(0) = Eigen::Vector3d(a, 0.0, 0.0);
    cell.col(1) = Eigen::Vector3d(b * cg, b * sg, 0.0);
    // The z component takes whatever length x and y leave, so the column's norm stays c.
    cell.col(2) = Eigen::Vector3d(cx, cy, std::sqrt(c * c - cx * cx - cy * cy));
    return cell;
}

Mol2Data parse_mol2_internal(std::string_view text, std::string_view source) {
    Mol2Data data;
    std::vector<std::optional<Substructure>> substructures;  // one per atom
    Section section = Section::None;
    const std::vector<std::string_view> lines = util::split_lines(text);
    // The try block is the loop body, so an error from any line is rethrown with that line's
    // one-based number and text.
    for (std::size_t number = 1; number <= lines.size(); ++number) try {
        const std::string_view line = util::trim(lines[number - 1]);
        if (line.empty() || line.front() == '#') continue;
        if (line.size() >= 9 && line.substr(0, 9) == "@<TRIPOS>") {
            section = section_of(line.substr(9));
            continue;
        }
        switch (section) {
            case Section::Molecule:
                // Only the first line kept becomes the name; the counts and type lines after it
                // are ignored, and the counts are not compared with what is read.
                if (data.name.empty()) data.name = std::string(line);
                break;
            case Section::Atom: {
                const auto t = util::split_whitespace(line);
                if (t.size() < 6) break;
                data.atoms.push_back(read_atom(t, data.name));
                // Pushed together with the atom, and short lines add to neither vector, which
                // keeps the two parallel.
                substructures.push_back(substructure_of(t));
                break;
            }
            case Section::Bond: {
                const auto t = util::split_whitespace(line);
                if (t.size() < 4) break;
                const std::uint64_t i = index_from_atom_number(t[1]);
                const std::uint64_t j = index_from_atom_number(t[2]);
                // Indices are not checked here, since a BOND section may precede the atoms it
                // refers to.
                data.bonds.push_back({i, j, bond_order_of(t[3])});
                break;
            }
            case Section::Crysin: {
                const auto t = util::split_whitespace(line);
                if (t.size() < 6) break;
                double v[6];
                for (int k = 0; k < 6; ++k) v[k] = util::parse_f64(t[static_cast<std::size_t>(k)]);
                // Computed before the check because crysin_fault inspects both the raw values and
                // the finished matrix. Columns after the sixth are ignored.
                const Eigen::Matrix3d cell = cell_from_parameters(v[0], v[1], v[2], v[3], v[4], v[5]);
                if (const std::string fault = crysin_fault(v, cell); !fault.empty()) {
                    throw Error(fmt::format("The CRYSIN cell {} {} {} {} {} {} is not usable: {}", t[0], t[1], t[2], t[3],
                                            t[4], t[5], fault));
                }
                data.cell = cell;
                break;
            }
            case Section::None:
            case Section::Other:
                break;
        }
    } catch (const Error& e) {
        util::rethrow_at_line(e, {source, number, lines[number - 1]});
    }
    // Runs outside the loop's try, so a failure here is not tied to a line.
    check_bond_indices(data.bonds, data.atoms.size());
    apply_substructures(data.atoms, substructures);
    return data;
}

MoleculeTemplate parse_mol2(std::string_view text, std::string_view source) {
    Mol2Data data = parse_mol2_internal(text, source);
    return MoleculeTemplate{std::move(data.atoms), std::move(data.bonds)};
}

System parse_mol2_as_system(std::string_view text, std::string_view source) {
    Mol2Data data = parse_mol2_internal(text, source);
    // Without a CRYSIN section the system gets a cube with edge kDefaultCellEdge.
    System system = System::with_cell(
        data.cell.value_or(Eigen::Matrix3d(Eigen::Vector3d::Constant(kDefaultCellEdge).asDiagonal())));
    system.atoms = std::move(data.atoms);
    system.bonds = std::move(data.bonds);
    return system;
}

std::string write_mol2_full(const System& system, bool with_cell) {
    fmt::memory_buffer out;
    auto it = std::back_inserter(out);
    fmt::format_to(it, "@<TRIPOS>MOLECULE\nZOLT_System\n");
    fmt::format_to(it, "{:>5} {:>5} {:>5} {:>5} {:>5}\n", system.atoms.size(), system.bonds.size(), 1, 0, 0);
    fmt::format_to(it, "SMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n");
    std::size_t atom_number = 1;
    for (const Atom& a : system.atoms) {
        // Columns are whitespace-separated: whitespace inside a value becomes "_", and an empty
        // value becomes the dummy type "Du" (an empty column would shift every later one).
        const std::string element = column_text(a.element, "Du");
        // "XX" is the type parse_mol gives its atoms and says nothing about them, so the element
        // is written instead.
        const std::string type = a.atom_type == "XX" || a.atom_type.empty() ? element : column_text(a.atom_type, "Du");
        const std::string res_name = util::to_upper(column_text(a.res_name, "RES"));
        // Atoms are numbered by position, as the bond lines count them: ids of merged molecules repeat.
        fmt::format_to(it, "{:>7} {:<8} {:>10.6f} {:>10.6f} {:>10.6f} {:<8} {:>5} {:<8} {:>10.6f}\n", atom_number++,
                       element, a.position.x(), a.position.y(), a.position.z(), type,
                       a.res_id == 0 ? std::uint64_t{1} : a.res_id, res_name, a.charge);
    }
    fmt::format_to(it, "@<TRIPOS>BOND\n");
    std::size_t number = 1;
    for (const Bond& b : system.bonds) {
        // Adding one matches the atom numbering above, which starts at 1: a bond between positions
        // 0 and 1 is written as "1 2".
        fmt::format_to(it, "{:>6} {:>6} {:>6} {:>3}\n", number++, b.i + 1, b.j + 1, bond_type_of(b.order));
    }
    if (with_cell) {
        // Only lengths and angles are written, in the order cell_from_parameters takes them, so
        // the orientation is lost: a rotated cell reads back with a along x.
        const Eigen::Vector3d a = system.cell.col(0), b = system.cell.col(1), c = system.cell.col(2);
        fmt::format_to(it, "@<TRIPOS>CRYSIN\n{:>10.4f} {:>10.4f} {:>10.4f} {:>10.4f} {:>10.4f} {:>10.4f} 1 1\n",
                       a.norm(), b.norm(), c.norm(), angle_degrees(b, c), angle_degrees(a, c), angle_degrees(a, b));
    }
    return fmt::to_string(out);
}

}  // namespace zolt::io
