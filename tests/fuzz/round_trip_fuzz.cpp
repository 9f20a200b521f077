#include <cmath>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/assembly/system_output.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::fuzz {
namespace {

// Distances are compared where the numbers are of a size the formats' decimals resolve.
constexpr double kMaxCompared = 1e4;  // Å, coordinates and cell edges
constexpr std::size_t kPairsChecked = 64;

void require(bool ok, const std::string& what) {
    if (!ok) throw std::logic_error("a written file does not read back as written: " + what);
}

bool comparable(const System& s) {
    if (!cell_fault(s.cell).empty() || s.cell.cwiseAbs().maxCoeff() > kMaxCompared) return false;
    for (const Atom& a : s.atoms) {
        if (!(a.position.cwiseAbs().maxCoeff() <= kMaxCompared)) return false;
    }
    return true;
}

// The atom pairs whose minimum-image distances are compared: every bond and neighbours in the list.
std::vector<std::pair<std::size_t, std::size_t>> checked_pairs(const System& s) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < s.bonds.size() && k < kPairsChecked; ++k) pairs.emplace_back(s.bonds[k].i, s.bonds[k].j);
    for (std::size_t i = 1; i < s.atoms.size() && i < kPairsChecked; ++i) pairs.emplace_back(i - 1, i);
    return pairs;
}

// Minimum-image distances of `pairs` in the original and in a copy read back (positions
// `back` in the cell `back_cell`), to within `tolerance` Å.
void compare_distances(const System& original, const std::vector<Eigen::Vector3d>& back, const Eigen::Matrix3d& back_cell,
                       double tolerance, const char* format) {
    const UnitCell a = UnitCell::new_triclinic(original.cell), b = UnitCell::new_triclinic(back_cell);
    for (const auto& [i, j] : checked_pairs(original)) {
        const double d0 = a.distance_vector(original.atoms[i].position, original.atoms[j].position).norm();
        const double d1 = b.distance_vector(back[i], back[j]).norm();
        // Distances near half the cell may reach the other image after rounding: skip those.
        const double half = 0.5 * plane_spacings(original.cell).minCoeff();
        if (d0 > half - 10 * tolerance) continue;
        require(std::abs(d0 - d1) <= tolerance,
                fmt::format("{}: atoms {} and {} are {} Å apart, read back {} Å", format, i, j, d0, d1));
    }
}

void mol2_round_trip(const System& original) {
    const System back = io::parse_mol2_as_system(io::write_mol2_full(original, true));
    require(back.atoms.size() == original.atoms.size() && back.bonds.size() == original.bonds.size(), "MOL2 counts");
    for (std::size_t k = 0; k < original.atoms.size(); ++k) {
        const Atom &a = original.atoms[k], &b = back.atoms[k];
        require(b.element == a.element && b.id == k, fmt::format("MOL2 atom {}: element {} read back {}", k, a.element, b.element));
        // Six decimals in fixed notation: every integer digit is kept.
        for (int c = 0; c < 3; ++c) {
            require(std::abs(b.position[c] - a.position[c]) <= 5e-7 + 1e-15 * std::abs(a.position[c]),
                    fmt::format("MOL2 atom {} coordinate {}", k, c));
        }
    }
    for (std::size_t k = 0; k < original.bonds.size(); ++k) {
        const Bond &a = original.bonds[k], &b = back.bonds[k];
        require(a.i == b.i && a.j == b.j && a.order == b.order, fmt::format("MOL2 bond {}", k));
    }
    std::vector<Eigen::Vector3d> positions;
    for (const Atom& atom : back.atoms) positions.push_back(atom.position);
    if (comparable(original) && comparable(back)) compare_distances(original, positions, back.cell, 1e-3, "MOL2");
}

void gro_round_trip(const System& original, const std::string& text) {
    const MemoryFile file(text);
    const Trajectory back = io::read_gro_trajectory(file.path());
    require(back.n_frames == 1 && back.n_atoms == original.atoms.size(), "GRO counts");
    std::vector<Eigen::Vector3d> positions;
    for (std::size_t i = 0; i < back.n_atoms; ++i) {
        const double* p = back.frame_positions(0) + 3 * i;
        positions.emplace_back(p[0], p[1], p[2]);
    }
    // Three decimals of nm: 0.005 Å per coordinate.
    if (comparable(original)) compare_distances(original, positions, back.cell(0), 0.02, "GRO");
}

void pdb_round_trip(const System& original, const std::string& text) {
    std::size_t atoms = 0;
    for (std::string_view line : util::split_lines(text)) {
        if (!line.starts_with("HETATM")) continue;
        require(line.size() == 78, fmt::format("PDB atom line of {} columns", line.size()));
        for (std::size_t c = 0; c < 3; ++c) util::parse_f64(util::trim(util::byte_columns(line, 30 + 8 * c, 38 + 8 * c)));
        ++atoms;
    }
    require(atoms == original.atoms.size(), "PDB atom count");
}

// The Atoms section of a LAMMPS data text: unwrapped positions (position + image . cell).
void lammps_round_trip(const System& original, const std::string& text) {
    const auto lines = util::split_lines(text);
    Eigen::Matrix3d cell = Eigen::Matrix3d::Zero();
    std::vector<Eigen::Vector3d> positions;
    bool in_atoms = false;
    for (std::string_view line : lines) {
        const auto w = util::split_whitespace(line);
        if (w.size() == 4 && w[2] == "xlo") cell(0, 0) = util::parse_f64(w[1]);
        if (w.size() == 4 && w[2] == "ylo") cell(1, 1) = util::parse_f64(w[1]);
        if (w.size() == 4 && w[2] == "zlo") cell(2, 2) = util::parse_f64(w[1]);
        if (w.size() == 6 && w[3] == "xy") {
            cell(0, 1) = util::parse_f64(w[0]);
            cell(0, 2) = util::parse_f64(w[1]);
            cell(1, 2) = util::parse_f64(w[2]);
        }
        if (!w.empty() && !std::isdigit(static_cast<unsigned char>(w[0][0]))) in_atoms = w[0] == "Atoms";
        if (in_atoms && w.size() == 10) {
            const Eigen::Vector3d x(util::parse_f64(w[4]), util::parse_f64(w[5]), util::parse_f64(w[6]));
            const Eigen::Vector3d image(util::parse_f64(w[7]), util::parse_f64(w[8]), util::parse_f64(w[9]));
            positions.push_back(x + cell * image);
        }
    }
    require(positions.size() == original.atoms.size(), "LAMMPS data atom count");
    if (comparable(original)) compare_distances(original, positions, cell, 1e-6, "LAMMPS data");
}

// The texts of one format, or none when the writer refuses the system with its message.
std::optional<std::string> written(const System& system, assembly::OutputFormat format) {
    try {
        return assembly::system_file_texts(system, "cell", format, {}).front().second;
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace

// A MOL2 file read as a system, then written as MOL2, .gro, PDB and LAMMPS data: each file
// reads back (with our readers, or by its columns) to the same atoms, bonds and minimum-image
// distances. A difference or a refused read-back is a finding.
int fuzz_round_trip(const std::uint8_t* data, std::size_t size) {
    System system;
    try {
        system = io::parse_mol2_as_system(as_text(data, size));
    } catch (const Error&) {
        return 0;
    }
    mol2_round_trip(system);
    if (const auto text = written(system, assembly::OutputFormat::Gro)) gro_round_trip(system, *text);
    if (const auto text = written(system, assembly::OutputFormat::Pdb)) pdb_round_trip(system, *text);
    if (const auto text = written(system, assembly::OutputFormat::Lammps)) lammps_round_trip(system, *text);
    return 0;
}

}  // namespace zolt::fuzz
