/*
 * Turns a cell into four LAMMPS texts: the data file, the styles read before it, the pair
 * coefficients read after it, and the script that ties them together. lammps_texts types an
 * unwrapped copy of the cell and builds one LammpsModel from it, so type numbers agree between the
 * data file and the coefficient lines. Atoms, types and terms count from zero in memory and from
 * one in the text. A term kind without types gets no coefficient section, and its style is written
 * as none.
 */
#include "zolt/forcefield/lammps_writer.hpp"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/lammps_model.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/cell_frame.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/text.hpp"

namespace zolt::forcefield {
namespace {

using Out = std::back_insert_iterator<std::string>;

// Cuts at the last slash, so "cells/a.in" gives "a.in"; a path without a slash comes back whole.
// The script names its companions this way because it is run in their directory.
std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes one section with a running number, the type and the atoms on each line. A first term of
// type 0 on atoms 4 and 7 becomes "1 1 5 8". An empty list leaves out the title too.
template <std::size_t N>
void write_terms(Out out, const char* title, const std::vector<LammpsTerm<N>>& terms) {
    if (terms.empty()) return;
    fmt::format_to(out, "\n{}\n\n", title);
    for (std::size_t t = 0; t < terms.size(); ++t) {
        fmt::format_to(out, "{} {}", t + 1, terms[t].type + 1);
        for (std::size_t a : terms[t].atoms) fmt::format_to(out, " {}", a + 1);
        out = '\n';
    }
}

// The angle style line: fourier, cosine, or both as a hybrid.
struct AngleStyles {
    bool fourier = false, cosine = false;
    bool hybrid() const { return fourier && cosine; }
    std::string line() const {
        if (hybrid()) return "hybrid fourier cosine";
        if (cosine) return "cosine";
        return fourier ? "fourier" : "none";
    }
};

AngleStyles angle_styles(const LammpsModel& m) {
    AngleStyles s;
    // The conditional picks which flag to set, so one linear type is enough for cosine and one
    // other type for fourier. A model without angle types leaves both false and line() gives
    // "none".
    for (const auto& t : m.angle_types) (t.linear ? s.cosine : s.fourier) = true;
    return s;
}

std::string data_text(const zolt::System& system, const forcefield::TypedSystem& ff, const LammpsModel& m) {
    const CellFrame frame = CellFrame::of(system.cell);
    // Read below with the index of ff.atoms, so the system and its typed form must hold the same
    // atoms in the same order.
    const std::vector<std::uint64_t> mol = molecule_ids(system);
    std::string text;
    // The iterator holds a pointer to text, so copies passed by value still append to the same
    // string and the iterator that format_to returns can be dropped.
    Out out(text);
    fmt::format_to(out, "LAMMPS data file of a zolt cell: UFF, units real, atom style full\n\n");
    fmt::format_to(out, "{} atoms\n{} bonds\n{} angles\n{} dihedrals\n{} impropers\n\n", ff.atoms.size(), m.bonds.size(),
                   m.angles.size(), m.dihedrals.size(), m.impropers.size());
    fmt::format_to(out, "{} atom types\n{} bond types\n{} angle types\n{} dihedral types\n{} improper types\n\n",
                   m.atom_types.size(), m.bond_types.size(), m.angle_types.size(), m.dihedral_types.size(),
                   m.improper_types.size());
    fmt::format_to(out, "0 {} xlo xhi\n0 {} ylo yhi\n0 {} zlo zhi\n", frame.lx(), frame.ly(), frame.lz());
    // The tilt factors make the box triclinic; without this line LAMMPS builds an orthogonal one.
    if (!frame.orthogonal()) fmt::format_to(out, "{} {} {} xy xz yz\n", frame.xy(), frame.xz(), frame.yz());

    if (!m.atom_types.empty()) {
        fmt::format_to(out, "\nMasses\n\n");
        for (std::size_t t = 0; t < m.atom_types.size(); ++t) {
            fmt::format_to(out, "{} {} # {}\n", t + 1, m.atom_types[t].mass, m.atom_types[t].label);
        }
    }
    if (!m.bond_types.empty()) {
        fmt::format_to(out, "\nBond Coeffs # harmonic\n\n");
        for (std::size_t t = 0; t < m.bond_types.size(); ++t) {
            fmt::format_to(out, "{} {} {}\n", t + 1, m.bond_types[t].k, m.bond_types[t].r0);
        }
    }
    if (!m.angle_types.empty()) {
        const AngleStyles styles = angle_styles(m);
        fmt::format_to(out, "\nAngle Coeffs # {}\n\n", styles.line());
        for (std::size_t t = 0; t < m.angle_types.size(); ++t) {
            const LammpsAngleType& a = m.angle_types[t];
            // Under a hybrid style LAMMPS expects the sub-style name after the type number; under
            // a single style the name must be absent. A linear second type is thus "2 cosine k" in
            // a hybrid and "2 k" alone.
            const char* style = !styles.hybrid() ? "" : a.linear ? " cosine" : " fourier";
            if (a.linear) fmt::format_to(out, "{}{} {}\n", t + 1, style, a.k);
            else fmt::format_to(out, "{}{} {} {} {} {}\n", t + 1, style, a.k, a.c0, a.c1, a.c2);
        }
    }
    if (!m.dihedral_types.empty()) {
        fmt::format_to(out, "\nDihedral Coeffs # harmonic\n\n");
        for (std::size_t t = 0; t < m.dihedral_types.size(); ++t) {
            const LammpsDihedralType& d = m.dihedral_types[t];
            // The order is that of dihedral_style harmonic: K, then the sign d, then the
            // multiplicity n.
            fmt::format_to(out, "{} {} {} {}\n", t + 1, d.k, d.sign, d.n);
        }
    }
    if (!m.improper_types.empty()) {
        fmt::format_to(out, "\nImproper Coeffs # distance\n\n");
        for (std::size_t t = 0; t < m.improper_types.size(); ++t) {
            fmt::format_to(out, "{} {} {}\n", t + 1, m.improper_types[t].k2, m.improper_types[t].k4);
        }
    }
    if (!ff.atoms.empty()) {
        fmt::format_to(out, "\nAtoms # full\n\n");
        for (std::size_t a = 0; a < ff.atoms.size(); ++a) {
            // The position goes into the box and the image counts record the cells it was moved
            // by, so LAMMPS can rebuild a molecule that crosses a face.
            const WrappedPosition w = wrap_in_frame(frame, ff.atoms[a].position);
            // Columns of atom style full: atom, molecule, type, charge, position, image counts.
            // The molecule number is written as it stands, without the shift by one.
            fmt::format_to(out, "{} {} {} {} {} {} {} {} {} {}\n", a + 1, mol[a], m.atom_type_of[a] + 1,
                           ff.atoms[a].charge, w.position.x(), w.position.y(), w.position.z(), w.image[0], w.image[1],
                           w.image[2]);
        }
    }
    write_terms(out, "Bonds", m.bonds);
    write_terms(out, "Angles", m.angles);
    write_terms(out, "Dihedrals", m.dihedrals);
    write_terms(out, "Impropers", m.impropers);
    return text;
}

std::string init_text(const LammpsModel& m, const LammpsRunSettings& settings) {
    // The constructor takes the squared cutoff, while r_on and rc are used below as plain
    // distances, the inner and outer cutoffs of lj/mdf.
    const VdwSwitch sw(settings.cutoff * settings.cutoff);
    std::string text;
    Out out(text);
    fmt::format_to(out, "# UFF of zolt: the lines that precede read_data.\n");
    fmt::format_to(out, "units real\natom_style full\nboundary p p p\n");
    // Styles must be known before read_data meets the matching coefficient section, which is why
    // these lines stand in the first include. The same emptiness tests decide in data_text whether
    // that section exists.
    fmt::format_to(out, "bond_style {}\n", m.bond_types.empty() ? "none" : "harmonic");
    fmt::format_to(out, "angle_style {}\n", angle_styles(m).line());
    fmt::format_to(out, "dihedral_style {}\n", m.dihedral_types.empty() ? "none" : "harmonic");
    fmt::format_to(out, "improper_style {}\n", m.improper_types.empty() ? "none" : "distance");
    fmt::format_to(out, "# van der Waals: 12-6 with a taper from 0.9 rc to rc; damped shifted-force Coulomb.\n");
    // The overlay form lets both sub-styles act on the same pair of types and adds them up; with
    // plain hybrid a pair of types would be served by just one.
    fmt::format_to(out, "pair_style hybrid/overlay lj/mdf {} {} lepton/coul {}\n", sw.r_on, sw.rc, settings.cutoff);
    fmt::format_to(out, "# 1-2 pairs excluded, van der Waals of 1-3 pairs x0.1 and of 1-4 pairs x0.5.\n");
    fmt::format_to(out, "special_bonds lj 0.0 0.1 0.5 coul 0.0 1.0 1.0\n");
    fmt::format_to(out, "# Electrostatics at half strength for every included pair.\n");
    // LAMMPS divides the Coulomb energy by the dielectric constant, so 2.0 gives the factor one
    // half.
    fmt::format_to(out, "dielectric 2.0\n");
    return text;
}

// The damped shifted-force Coulomb pair energy per unit qqrd2e, erfc(alpha r)/r - e_c + f_c (r - rc),
// with the constants folded into one. Its force is exactly ours; the energy differs from ours by
// the force-shift term f_c (r - rc).
std::string coulomb_expression(double cutoff) {
    const CoulombShift shift = CoulombShift::at(cutoff);
    // Multiplying out f_c (r - rc) leaves f_c r and a constant. With e_c = 0.02, f_c = 0.01 and rc
    // = 12 the subtracted constant is 0.02 + 0.12 = 0.14.
    return fmt::format("qi*qj*(erfc({}*r)/r+{}*r-{})", kCoulombAlpha, shift.force, shift.energy + shift.force * cutoff);
}

std::string settings_text(const LammpsModel& m, const LammpsRunSettings& settings) {
    std::string text;
    Out out(text);
    fmt::format_to(out, "# UFF of zolt: the lines that follow read_data.\n");
    fmt::format_to(out, "# Lennard-Jones epsilon (kcal/mol) and sigma (A) of every pair of atom types.\n");
    for (std::size_t i = 0; i < m.atom_types.size(); ++i) {
        // Starting at i writes each unordered pair once, so three types give six lines. As every
        // pair is explicit, no LAMMPS mixing rule takes part.
        for (std::size_t j = i; j < m.atom_types.size(); ++j) {
            fmt::format_to(out, "pair_coeff {} {} lj/mdf {} {} # {} {}\n", i + 1, j + 1, m.epsilon(i, j), m.sigma(i, j),
                           m.atom_types[i].label, m.atom_types[j].label);
        }
    }
    fmt::format_to(out, "# Damped shifted-force Coulomb, damping 0.35/A, the forces of our evaluation.\n");
    // One wildcard line serves all types because the expression depends on the charges and not on
    // the type. The quotes keep it a single argument.
    fmt::format_to(out, "pair_coeff * * lepton/coul \"{}\"\n", coulomb_expression(settings.cutoff));
    return text;
}

std::string input_text(const LammpsRunSettings& settings, const LammpsPaths& paths) {
    // Drops the last three characters without looking at them, so the name must end in ".in", as
    // LammpsPaths::of makes it: "cell.in" gives "cell".
    const std::string stem = file_name(paths.input).substr(0, file_name(paths.input).size() - 3);
    std::string text;
    Out out(text);
    fmt::format_to(out, "# A zolt cell with its UFF force field. Run it in this directory: lmp -in {}\n",
                   file_name(paths.input));
    // The order matters: the styles must precede read_data, and the pair coefficients need the
    // atom types that read_data defines.
    fmt::format_to(out, "include {}\nread_data {}\ninclude {}\n", file_name(paths.init), file_name(paths.data),
                   file_name(paths.settings));
    // This raw string is a format string, so a LAMMPS variable needs doubled braces: ${{T}} comes
    // out as ${T}. The plain braces are filled in order with the script name, the temperature and
    // the stem twice, for the trajectory and the final data file.
    fmt::format_to(out, R"(
# ---- run section: edit freely ----
# Temperature (K) and MD steps; "lmp -in {} -var T 350 -var steps 500" overrides them.
variable T index {}
variable steps index 10000
thermo_style custom step time temp press pe ebond eangle edihed eimp evdwl ecoul ke etotal econserve
thermo_modify norm no flush yes
thermo 100

# Minimise first, so the run starts from the force field's own minimum: at most 2000
# conjugate-gradient steps, not stopped early by a small energy change.
minimize 1.0e-8 1.0e-4 2000 20000
reset_timestep 0

velocity all create ${{T}} 4928459 mom yes rot no dist gaussian
timestep 1.0
fix nvt all nvt temp ${{T}} ${{T}} 100.0

# Positions sorted by atom id, read by zolt-analyze.
dump traj all custom 1000 {}.dump id mol type x y z ix iy iz
dump_modify traj sort id

run ${{steps}}
write_data {}.final.data
)",
                   file_name(paths.input), settings.temperature, stem, stem);
    return text;
}

}  // namespace

// Derives the four paths from one stem. The suffix is matched without regard to case but written
// in lower case, so "run/cell.DATA" gives "run/cell.data", and "run/cell" gives the same.
LammpsPaths LammpsPaths::of(const std::string& data_path) {
    // The min keeps the start inside a name shorter than five characters: "abc" is compared whole
    // and does not match.
    const bool suffix = util::to_lower(std::string_view(data_path).substr(data_path.size() - std::min<std::size_t>(5, data_path.size()))) == ".data";
    const std::string stem = suffix ? data_path.substr(0, data_path.size() - 5) : data_path;
    return {stem + ".data", stem + ".in.init", stem + ".in.settings", stem + ".in"};
}

LammpsTexts lammps_texts(const zolt::System& system, const LammpsRunSettings& settings, const LammpsPaths& paths) {
    // Unwrapping changes the system in place, so it works on a copy and the caller's cell keeps
    // its coordinates. It comes before typing, so that the typed atoms and the image counts in
    // data_text start from whole molecules.
    zolt::System whole = system;
    unwrap(whole);
    forcefield::TypedSystem ff = as_uff_system(whole);
    const LammpsModel m = lammps_model(ff);
    return {data_text(whole, ff, m), init_text(m, settings), settings_text(m, settings), input_text(settings, paths)};
}

}  // namespace zolt::forcefield
