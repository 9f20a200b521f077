/*
 * Turns a system's force-field model into a LAMMPS data file, three include scripts and the main
 * input that runs them. sections_of first converts the model's terms into styles, coefficient
 * lists and type numbers; the writers then print from that one result, so the types in the data
 * file match the coefficient lines. Indices are zero-based in memory and gain 1 when printed. The
 * set identifier is computed from the first four texts, written into them, and then passed to
 * input_text, whose checks compare against it.
 */
#include "zolt/engines/lammps_writer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>

#include <fmt/format.h>

#include "zolt/engines/engine_model.hpp"
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/model/cell_frame.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file_set.hpp"
#include "zolt/util/text.hpp"

namespace zolt::engines {
namespace {

using namespace zolt::forcefield;
using Out = std::back_insert_iterator<std::string>;

// The input script names its companions without a directory, so it has to run where they lie.
std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Numbers distinct coefficient lists in order of first appearance.
class TypeTable {
public:
    // Lists are compared exactly, so lengths 1.5 and 1.5000001 make two types. {300, 1.5}, {310,
    // 1.5} and {300, 1.5} again return 0, 1 and 0.
    std::size_t operator()(const std::vector<double>& v) {
        const auto [it, added] = index_.try_emplace(v, values.size());
        if (added) values.push_back(v);
        return it->second;
    }
    // The position of a list is its type number, so entries must not be removed or reordered.
    std::vector<std::vector<double>> values;

private:
    std::map<std::vector<double>, std::size_t> index_;
};

// One interaction: its zero-based type and its zero-based atoms in LAMMPS order.
struct Term {
    std::size_t type;
    std::vector<std::size_t> atoms;
};

// A section of interactions of one kind: its style per type (hybrid when they differ).
struct Section {
    TypeTable types;
    // Grows in step with types.values; add keeps the two equally long.
    std::vector<std::string> type_style;  // per type
    std::vector<Term> terms;
    void add(const std::string& style, const std::vector<double>& coefficients, std::vector<std::size_t> atoms) {
        // A number derived from the style name leads the key, so that two styles with the same
        // coefficients get separate types. Being below 1000003, it is held exactly in a double.
        std::vector<double> key = coefficients;
        key.insert(key.begin(), static_cast<double>(std::hash<std::string>{}(style) % 1000003));
        const std::size_t type = types(key);
        // A type number equal to the count of styles means the table has just created it, so its
        // style is recorded now.
        if (type == type_style.size()) type_style.push_back(style);
        terms.push_back({type, std::move(atoms)});
    }
    // Drops the leading style number, giving back the coefficients as add received them.
    std::vector<double> coefficients(std::size_t type) const {
        return {types.values[type].begin() + 1, types.values[type].end()};
    }
    // An empty section is not hybrid: the loop does not run, so front() is not called on an empty
    // vector.
    bool hybrid() const {
        for (const auto& s : type_style) {
            if (s != type_style.front()) return true;
        }
        return false;
    }
    // The style line: "none", the one style, or "hybrid a b" in order of first use.
    std::string style_line() const {
        // Angle types of the styles cosine, fourier and cosine give "hybrid cosine fourier".
        if (type_style.empty()) return "none";
        if (!hybrid()) return type_style.front();
        std::vector<std::string> used;
        for (const auto& s : type_style) {
            if (std::find(used.begin(), used.end(), s) == used.end()) used.push_back(s);
        }
        std::string line = "hybrid";
        for (const auto& u : used) line += " " + u;
        return line;
    }
};

// Damped shifted-force Coulomb at a cutoff: per pair qi qj (erfc(alpha r)/r - energy + force (r - rc)),
// in units of LAMMPS's Coulomb constant.
struct DampedShift {
    // The energy and force constants hold for this cutoff only, so it is kept beside them and
    // another cutoff needs a new call of `of`.
    double alpha, cutoff, energy, force;
    static DampedShift of(const Electrostatics& e, double cutoff) {
        const Electrostatics::Shift shift = e.shift(cutoff);
        return {e.alpha, cutoff, shift.energy, shift.force};
    }
};

// LAMMPS's Coulomb constant in real units, kcal Å/mol/e².
constexpr double kLammpsCoulomb = 332.06371;

// coul/dsf gives a bonded pair (special factor 0) the damped term minus the plain Coulomb
// energy, -A (erf(alpha r)/r + e_c - f_c (r - rc)); a model that excludes only the bonded pairs
// and scales no 1-3 or 1-4 electrostatics takes coul/dsf for speed, with that difference added
// back by each bond (bond style lepton), so bonded pairs feel no electrostatics, as in ours.
bool bond_corrected_dsf(const ForceFieldModel& m) {
    // sections_of, init_text, settings_text and production_text all ask this one question, so the
    // bond style, its coefficients and the Coulomb pair style change together. The comparison is
    // exact: a 1-4 factor of 0.8333 leads to the lepton/coul form.
    return m.pairs.coulomb_13 == 1.0 && m.pairs.coulomb_14 == 1.0;
}

// The model written as LAMMPS sections.
struct LammpsSections {
    Section bonds, angles, dihedrals, impropers;
    // Of rigid water: the O-H bond types and H-O-H angle types for SHAKE, the H-H bond types.
    std::vector<std::size_t> water_bond_types, water_angle_types, water_hh_types;
};

// The H-O-H angle of a rigid water from its O-H and H-H bond lengths (law of cosines), degrees.
double water_angle(const ForceFieldModel& m, const std::vector<std::size_t>& water) {
    // Goes through the bonds of the whole model. One that touches both hydrogens gives the H-H
    // length, one that touches a single hydrogen the O-H length, and bonds of other molecules
    // touch neither.
    double oh = 0.0, hh = 0.0;
    for (const HarmonicBond& b : m.bonds) {
        const bool h1 = b.atoms[0] == water[1] || b.atoms[1] == water[1];
        const bool h2 = b.atoms[0] == water[2] || b.atoms[1] == water[2];
        if (h1 && h2) hh = b.r0;
        else if (h1 || h2) oh = b.r0;
    }
    // Takes both O-H bonds as equally long and needs each kind of bond to be present. With oh = 1
    // and hh = 1.633 the cosine is 1 - 2.667 / 2 = -0.333, an angle of 109.5 degrees.
    return std::acos(1.0 - hh * hh / (2.0 * oh * oh)) * 180.0 / std::numbers::pi;
}

LammpsSections sections_of(const ForceFieldModel& m) {
    LammpsSections s;
    const bool corrected = bond_corrected_dsf(m);
    // One term is added per model bond in the same order, so s.bonds.terms[b] stays the term of
    // m.bonds[b]; the rigid-water loop below depends on this.
    for (const HarmonicBond& b : m.bonds) {
        if (corrected) {
            // k, r0 and A = C factor qi qj of the pair's Coulomb difference.
            const double a = kLammpsCoulomb * m.electrostatics.factor * m.charges[b.atoms[0]] * m.charges[b.atoms[1]];
            // The charge product is part of the type, so bonds with equal k and r0 but other
            // charges get types of their own. Charges 0.2 and -0.2 at factor 1 give A = 332.06371
            // x -0.04 = -13.28.
            s.bonds.add("lepton", {b.k, b.r0, a}, {b.atoms[0], b.atoms[1]});
        } else {
            // LAMMPS's harmonic bond is K (r - r0)^2 without a half, so k goes in unchanged.
            s.bonds.add("harmonic", {b.k, b.r0}, {b.atoms[0], b.atoms[1]});
        }
    }
    for (const FourierAngle& a : m.fourier_angles) {
        // The cosine style is K (1 + cos theta), lowest at 180 degrees, so a linear centre needs k
        // alone. The fourier style is K (C0 + C1 cos theta + C2 cos 2 theta).
        if (a.linear) s.angles.add("cosine", {a.k}, {a.atoms.begin(), a.atoms.end()});
        else s.angles.add("fourier", {a.k, a.c0, a.c1, a.c2}, {a.atoms.begin(), a.atoms.end()});
    }
    for (const HarmonicAngle& a : m.harmonic_angles) s.angles.add("harmonic", {a.k, a.theta0}, {a.atoms.begin(), a.atoms.end()});
    // Rigid water carries its geometry in an angle without force for SHAKE.
    for (const auto& w : m.rigid_molecules) {
        // The oxygen w[0] goes in the middle, where LAMMPS expects the vertex. With K = 0 the term
        // adds no energy, but SHAKE can still read its equilibrium angle.
        s.angles.add("harmonic", {0.0, water_angle(m, w)}, {w[1], w[0], w[2]});
        // add returns nothing, so the type is read back from the term it has just appended.
        s.water_angle_types.push_back(s.angles.terms.back().type);
    }
    // A bond belongs to a rigid water when both its atoms are in the same one. The lists gain an
    // entry per bond, so types repeat in them until they are printed through `distinct`.
    for (std::size_t b = 0; b < m.bonds.size(); ++b) {
        const auto [i, j] = m.bonds[b].atoms;
        for (const auto& w : m.rigid_molecules) {
            if (!std::count(w.begin(), w.end(), i) || !std::count(w.begin(), w.end(), j)) continue;
            const bool oh = i == w[0] || j == w[0];
            (oh ? s.water_bond_types : s.water_hh_types).push_back(s.bonds.terms[b].type);
        }
    }

    // Single cosines of phase 0 or 180 degrees fit the harmonic style K (1 + d cos(n phi));
    // anything else takes the fourier style, a sum of K (1 + cos(n phi - d)).
    bool harmonic = true;
    // One choice is made for all torsions: a single torsion with two cosines, or with a phase of
    // 60 degrees, moves the whole section to fourier, so the dihedrals never need a hybrid style.
    for (const PeriodicTorsion& t : m.torsions) {
        harmonic = harmonic && t.cosines.size() == 1 && (t.cosines[0].phase == 0.0 || t.cosines[0].phase == 180.0);
    }
    for (const PeriodicTorsion& t : m.torsions) {
        std::vector<std::size_t> atoms(t.atoms.begin(), t.atoms.end());
        if (harmonic) {
            const Cosine& c = t.cosines[0];
            // The sign d stands in for the phase, because cos(n phi - 180) = -cos(n phi).
            s.dihedrals.add("harmonic", {c.k, c.phase == 0.0 ? 1.0 : -1.0, static_cast<double>(c.n)}, atoms);
        } else {
            // The count comes first, then K, n and phase for each cosine; two cosines give seven
            // numbers. write_coefficients picks its integers by these positions.
            std::vector<double> coefficients{static_cast<double>(t.cosines.size())};
            for (const Cosine& c : t.cosines) coefficients.insert(coefficients.end(), {c.k, static_cast<double>(c.n), c.phase});
            s.dihedrals.add("fourier", coefficients, atoms);
        }
    }
    for (const PlaneRestraint& p : m.plane_restraints) {
        // The distance style is K2 d^2 + K4 d^4; the 0.0 switches off the quartic part.
        s.impropers.add("distance", {p.k, 0.0}, {p.atoms.begin(), p.atoms.end()});
    }
    for (const PeriodicImproper& i : m.impropers) {
        // cvff has the form K (1 + d cos(n phi)) with d = 1 or -1, like the harmonic dihedral, but
        // here there is no fourier style to fall back on, so another phase stops the writing.
        if (i.cosine.phase != 0.0 && i.cosine.phase != 180.0) {
            throw Error(fmt::format("improper of atoms {}-{}-{}-{} has the phase {} degrees, which LAMMPS's cvff style "
                                    "cannot express",
                                    i.atoms[0] + 1, i.atoms[1] + 1, i.atoms[2] + 1, i.atoms[3] + 1, i.cosine.phase));
        }
        s.impropers.add("cvff", {i.cosine.k, i.cosine.phase == 0.0 ? 1.0 : -1.0, static_cast<double>(i.cosine.n)},
                        {i.atoms.begin(), i.atoms.end()});
    }
    return s;
}

// "bond_coeff 1 harmonic 300 1.5" lines, one per type; integers where the style reads one.
void write_coefficients(Out out, const char* command, const Section& section, const DampedShift& shift,
                        bool dihedral = false) {
    for (std::size_t t = 0; t < section.type_style.size(); ++t) {
        const std::string& style = section.type_style[t];
        // LAMMPS reads a style name after the type number only under a hybrid style; with a single
        // style the name would be taken for a coefficient.
        fmt::format_to(out, "{} {}{}", command, t + 1, section.hybrid() ? " " + style : "");
        const auto c = section.coefficients(t);
        // The reference length comes before the quoted expression: k = 300, r0 = 1.5 and A = 0
        // give 1.5 "300*r^2".
        if (style == "lepton") {
            // k dr^2 plus the bonded pair's Coulomb difference A (erf(alpha d)/d - f_c d + e_c + f_c rc) at
            // d = r0 + dr: the style's variable r is the stretch dr.
            fmt::format_to(out, " {} \"{}*r^2", c[1], c[0]);
            // When either atom has no charge, A is zero and the bond stays purely harmonic. A is
            // printed in parentheses because it is negative for opposite charges.
            if (c[2] != 0.0) {
                fmt::format_to(out, "+({})*(erf({}*(r+{}))/(r+{})-{}*(r+{})+{})", c[2], shift.alpha, c[1], c[1], shift.force,
                               c[1], shift.energy + shift.force * shift.cutoff);
            }
            fmt::format_to(out, "\"\n");
            continue;
        }
        for (std::size_t k = 0; k < c.size(); ++k) {
            // The flag is needed because angles also have a style called harmonic, whose second
            // coefficient is a real angle. In the fourier dihedral, index 0 is the count and K, n
            // and phase repeat after it, so k % 3 == 1 marks the K values: indices 1 and 4 for two
            // cosines.
            const bool whole = (dihedral && style == "harmonic" && k >= 1) || (style == "cvff" && k >= 1) ||
                               (dihedral && style == "fourier" && k % 3 != 1);
            if (whole) fmt::format_to(out, " {}", static_cast<long long>(std::llround(c[k])));
            else fmt::format_to(out, " {}", c[k]);
        }
        out = '\n';
    }
}

void write_terms(Out out, const char* title, const Section& section) {
    // A section without terms is left out altogether, heading included, to match the zero count in
    // the header.
    if (section.terms.empty()) return;
    fmt::format_to(out, "\n{}\n\n", title);
    for (std::size_t t = 0; t < section.terms.size(); ++t) {
        fmt::format_to(out, "{} {}", t + 1, section.terms[t].type + 1);
        for (std::size_t a : section.terms[t].atoms) fmt::format_to(out, " {}", a + 1);
        out = '\n';
    }
}

std::string data_text(const zolt::System& system, const ForceFieldModel& m, const LammpsSections& s) {
    // The box is printed from this frame and the positions are wrapped in it, so the two must not
    // come from different frames.
    const CellFrame frame = CellFrame::of(system.cell);
    const std::vector<std::uint64_t> mol = molecule_ids(system);
    std::string text;
    Out out(text);
    fmt::format_to(out, "LAMMPS data file of a zolt cell: {}, units real, atom style full\n\n", m.name);
    fmt::format_to(out, "{} atoms\n{} bonds\n{} angles\n{} dihedrals\n{} impropers\n\n", system.atoms.size(),
                   s.bonds.terms.size(), s.angles.terms.size(), s.dihedrals.terms.size(), s.impropers.terms.size());
    // These counts come from the tables that also produce the coefficient lines, so LAMMPS
    // reserves as many types as the settings file fills.
    fmt::format_to(out, "{} atom types\n{} bond types\n{} angle types\n{} dihedral types\n{} improper types\n\n",
                   m.atom_types.size(), s.bonds.type_style.size(), s.angles.type_style.size(),
                   s.dihedrals.type_style.size(), s.impropers.type_style.size());
    fmt::format_to(out, "0 {} xlo xhi\n0 {} ylo yhi\n0 {} zlo zhi\n", frame.lx(), frame.ly(), frame.lz());
    // A tilt line makes the box triclinic for LAMMPS, so it is written only for a cell that is not
    // orthogonal.
    if (!frame.orthogonal()) fmt::format_to(out, "{} {} {} xy xz yz\n", frame.xy(), frame.xz(), frame.yz());

    if (!m.atom_types.empty()) {
        fmt::format_to(out, "\nMasses\n\n");
        for (std::size_t t = 0; t < m.atom_types.size(); ++t) {
            fmt::format_to(out, "{} {} # {}\n", t + 1, m.atom_types[t].mass, m.atom_types[t].label);
        }
    }
    if (!system.atoms.empty()) {
        fmt::format_to(out, "\nAtoms # full\n\n");
        for (std::size_t a = 0; a < system.atoms.size(); ++a) {
            // Positions go inside the box and the image counts record the shift, so a molecule
            // that crosses a face can be put together again. In an orthogonal box 20 Å long, x =
            // 21 becomes 1 with image 1.
            const WrappedPosition w = wrap_in_frame(frame, system.atoms[a].position);
            fmt::format_to(out, "{} {} {} {} {} {} {} {} {} {}\n", a + 1, mol[a], m.type_of[a] + 1, m.charges[a],
                           w.position.x(), w.position.y(), w.position.z(), w.image[0], w.image[1], w.image[2]);
        }
    }
    // Only types and atoms are listed; the coefficients stand in the settings file, which
    // therefore has to be read after this one.
    write_terms(out, "Bonds", s.bonds);
    write_terms(out, "Angles", s.angles);
    write_terms(out, "Dihedrals", s.dihedrals);
    write_terms(out, "Impropers", s.impropers);
    return text;
}

std::string init_text(const ForceFieldModel& m, const LammpsSections& s, const LammpsRunSettings& settings) {
    const double rc = settings.cutoff;
    // coul/dsf takes the damping as an argument, while lepton/coul gets the cutoff alone because
    // its expression carries the damping.
    const std::string coulomb = bond_corrected_dsf(m) ? fmt::format("coul/dsf {} {}", m.electrostatics.alpha, rc)
                                                      : fmt::format("lepton/coul {}", rc);
    std::string text;
    Out out(text);
    fmt::format_to(out, "# {} of zolt: the lines that precede read_data.\n", m.name);
    fmt::format_to(out, "units real\natom_style full\nboundary p p p\n");
    if (bond_corrected_dsf(m)) {
        fmt::format_to(out, "# Bonds: harmonic, plus the electrostatics coul/dsf leaves between bonded atoms taken back.\n");
        // Without no_offset the lepton style would shift each bond's energy to zero at r0 and lose
        // the constant part of the Coulomb correction.
        fmt::format_to(out, "bond_style lepton no_offset\n");
    } else {
        fmt::format_to(out, "bond_style {}\n", s.bonds.style_line());
    }
    fmt::format_to(out, "angle_style {}\n", s.angles.style_line());
    fmt::format_to(out, "dihedral_style {}\n", s.dihedrals.style_line());
    fmt::format_to(out, "improper_style {}\n", s.impropers.style_line());
    const PairRules& rules = m.pairs;
    // The overlay adds the van der Waals and Coulomb styles for the same pair of atoms. lj/mdf
    // takes the start of the taper as a length: a fraction of 0.9 and a cutoff of 10 Å give 9 Å.
    if (rules.taper_start < 1.0) {
        fmt::format_to(out, "# van der Waals: 12-6 with a taper from {} rc to rc; damped shifted-force Coulomb.\n",
                       rules.taper_start);
        fmt::format_to(out, "pair_style hybrid/overlay lj/mdf {} {} {}\n", rules.taper_start * rc, rc, coulomb);
    } else {
        fmt::format_to(out, "# van der Waals: 12-6 truncated at rc; damped shifted-force Coulomb.\n");
        fmt::format_to(out, "pair_style hybrid/overlay lj/cut {} {}\n", rc, coulomb);
    }
    if (m.name == "UFF") {
        fmt::format_to(out, "# 1-2 pairs excluded, van der Waals of 1-3 pairs x0.1 and of 1-4 pairs x0.5.\n");
    } else {
        fmt::format_to(out, "# 1-2 and 1-3 pairs excluded, 1-4 pairs x{} (van der Waals) and x{} (Coulomb).\n",
                       rules.lj_14, rules.coulomb_14);
    }
    // The three numbers after each keyword are the 1-2, 1-3 and 1-4 factors. The 1-4 Coulomb
    // factor is printed in full, since one decimal would turn 0.8333 into 0.8.
    fmt::format_to(out, "special_bonds lj 0.0 {:.1f} {:.1f} coul 0.0 {:.1f} {}\n", rules.lj_13, rules.lj_14,
                   rules.coulomb_13, rules.coulomb_14 == 1.0 ? std::string("1.0") : fmt::format("{}", rules.coulomb_14));
    // LAMMPS divides pair Coulomb energies by the dielectric constant, so half strength is written
    // as 2.0. Bond terms do not pass through it, which is why sections_of multiplies the factor
    // into A itself.
    if (m.electrostatics.factor != 1.0) {
        fmt::format_to(out, "# Electrostatics at {} strength for every included pair.\n",
                       m.electrostatics.factor == 0.5 ? std::string("half") : fmt::format("{}", m.electrostatics.factor));
        fmt::format_to(out, "dielectric {:.1f}\n", 1.0 / m.electrostatics.factor);
    }
    return text;
}

// The damped shifted-force Coulomb pair energy per unit qqrd2e, erfc(alpha r)/r - e_c + f_c (r - rc),
// with the constants folded into one.
std::string coulomb_expression(const DampedShift& d) {
    // -e_c + f_c (r - rc) is regrouped as f_c r - (e_c + f_c rc): e_c = 0.02, f_c = 0.003 and rc =
    // 10 leave the single constant 0.05.
    return fmt::format("qi*qj*(erfc({}*r)/r+{}*r-{})", d.alpha, d.force, d.energy + d.force * d.cutoff);
}

std::string settings_text(const ForceFieldModel& m, const LammpsSections& s, const LammpsRunSettings& settings) {
    // Must use the cutoff init_text gives the pair styles, or the shifted energy and force would
    // not fit where the pairs are cut.
    const DampedShift shift = DampedShift::of(m.electrostatics, settings.cutoff);
    // Repeats the test of init_text, because each pair_coeff line has to name a sub-style that the
    // pair_style line declared.
    const char* lj = m.pairs.taper_start < 1.0 ? "lj/mdf" : "lj/cut";
    std::string text;
    Out out(text);
    fmt::format_to(out, "# {} of zolt: the lines that follow read_data (or read_restart).\n", m.name);
    if (!s.bonds.terms.empty()) fmt::format_to(out, "# Bonds: k (kcal/mol/A^2) and r0 (A).\n");
    write_coefficients(out, "bond_coeff", s.bonds, shift);
    write_coefficients(out, "angle_coeff", s.angles, shift);
    // The flag makes the sign and multiplicity print as integers, which the dihedral styles read.
    write_coefficients(out, "dihedral_coeff", s.dihedrals, shift, true);
    write_coefficients(out, "improper_coeff", s.impropers, shift);
    fmt::format_to(out, "# Lennard-Jones epsilon (kcal/mol) and sigma (A) of every pair of atom types.\n");
    for (std::size_t i = 0; i < m.atom_types.size(); ++i) {
        // Each pair with i <= j is written with the model's own mixed values, so nothing is left
        // for LAMMPS to mix; three atom types give six lines.
        for (std::size_t j = i; j < m.atom_types.size(); ++j) {
            fmt::format_to(out, "pair_coeff {} {} {} {} {} # {} {}\n", i + 1, j + 1, lj, m.epsilon(i, j), m.sigma(i, j),
                           m.atom_types[i].label, m.atom_types[j].label);
        }
    }
    fmt::format_to(out, "# Damped shifted-force Coulomb, damping {}/A, the forces of our evaluation.\n",
                   m.electrostatics.alpha);
    // The wildcard lays the Coulomb part over all type pairs, on top of the Lennard-Jones lines
    // above.
    if (bond_corrected_dsf(m)) fmt::format_to(out, "pair_coeff * * coul/dsf\n");
    else fmt::format_to(out, "pair_coeff * * lepton/coul \"{}\"\n", coulomb_expression(shift));
    return text;
}

// Works on its own copy, so the caller's list keeps its order. {3, 0, 3} becomes {0, 3}, which
// type_list prints as " 1 4".
std::vector<std::size_t> distinct(std::vector<std::size_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// " 1 3 4": the distinct one-based types.
std::string type_list(const std::vector<std::size_t>& types) {
    std::string text;
    for (std::size_t t : distinct(types)) text += fmt::format(" {}", t + 1);
    return text;
}

// Production styles after the force-field settings: Lennard-Jones truncated at ${rc} with
// long-range Coulomb by PPPM (whose exclusions need plain harmonic bonds), water held by SHAKE.
std::string production_text(const ForceFieldModel& m, const LammpsSections& s) {
    const bool geometric = m.pairs.mixing == MixingRule::Geometric;
    std::string text;
    Out out(text);
    // Doubled braces come out as single ones, leaving ${rc} and ${tail} for LAMMPS to expand. As
    // index variables they keep a value given on the command line. The special_bonds and
    // dielectric commands of the init file stay in force, so they are not repeated.
    fmt::format_to(out, R"(# {} of zolt: production styles, the lines that follow the settings file.
# Lennard-Jones truncated at ${{rc}} A with long-range Coulomb (PPPM), {} mixing, the same
# 1-2/1-3/1-4 rules. Leave this file out to keep the exact styles of our evaluation.
# "-var tail yes" adds the long-range Lennard-Jones correction to energy and pressure (for
# homogeneous melts and liquids, not for cells with a surface or vacuum).
variable rc index 10.0
variable tail index no
pair_style lj/cut/coul/long ${{rc}}
pair_modify mix {} tail ${{tail}}
)",
                   m.name, geometric ? "geometric" : "Lorentz-Berthelot", geometric ? "geometric" : "arithmetic");
    // Only like pairs are listed here, unlike in the settings file; pair_modify mix derives the
    // others.
    for (std::size_t t = 0; t < m.atom_types.size(); ++t) {
        fmt::format_to(out, "pair_coeff {} {} {} {} # {}\n", t + 1, t + 1, m.atom_types[t].epsilon, m.atom_types[t].sigma,
                       m.atom_types[t].label);
    }
    // PPPM with its pair style removes the full Coulomb energy of bonded pairs, so the correction
    // must go or it would count twice. A new bond style starts without coefficients, so each type
    // is written again under its old number with k and r0 alone.
    if (bond_corrected_dsf(m) && !s.bonds.terms.empty()) {
        fmt::format_to(out, "bond_style harmonic\n");
        for (std::size_t t = 0; t < s.bonds.type_style.size(); ++t) {
            const auto c = s.bonds.coefficients(t);
            fmt::format_to(out, "bond_coeff {} {} {}\n", t + 1, c[0], c[1]);
        }
    }
    fmt::format_to(out, "kspace_style pppm 1.0e-5\n");
    if (!m.rigid_molecules.empty()) {
        std::vector<std::size_t> water_types;
        for (const auto& w : m.rigid_molecules) {
            for (std::size_t atom : w) water_types.push_back(m.type_of[atom]);
        }
        fmt::format_to(out, "# Rigid water: SHAKE on the O-H bonds and the H-O-H angle; the H-H bonds go.\n");
        fmt::format_to(out, "group water type{}\n", type_list(water_types));
        // Two O-H lengths and the angle already fix the triangle, so the H-H bond would only
        // repeat what SHAKE holds.
        for (std::size_t t : distinct(s.water_hh_types)) fmt::format_to(out, "delete_bonds water bond {} remove\n", t + 1);
        // The arguments are the tolerance, at most 100 iterations and no statistics output.
        // type_list starts with a space, which separates b and a from their type numbers.
        fmt::format_to(out, "fix rigid_water water shake 1.0e-4 100 0 b{} a{}\n", type_list(s.water_bond_types),
                       type_list(s.water_angle_types));
    }
    return text;
}

// The lines that stop a run when the file just read is not of the set `set`: `carried` is what
// it carries (a variable), `also` a value accepted besides the set.
std::string set_check(const std::string& file, const std::string& carried, const std::string& input,
                      const std::string& set, const std::string& also = "") {
    // The triple braces print ${name} with the variable's name filled in. With `also` given, the
    // run stops only if the value differs from both; quit 1 ends it with a failing exit status.
    return fmt::format("if \"${{{}}} != {}{}\" then &\n   \"print 'ERROR: {} carries ${{{}}}, {} {}: they come from different "
                       "writings of the cell. Write the cell again.'\" \"quit 1\"\n",
                       carried, set, also.empty() ? "" : fmt::format(" && ${{{}}} != {}", carried, also), file, carried,
                       input, set);
}

std::string input_text(const ForceFieldModel& m, const LammpsRunSettings& settings, const LammpsPaths& paths,
                       const std::string& set) {
    // Counts on the path ending in ".in", as LammpsPaths::of makes it: cell.in gives cell, the
    // base name of the dump, restart and final data files.
    const std::string stem = file_name(paths.input).substr(0, file_name(paths.input).size() - 3);
    const std::string input = file_name(paths.input);
    std::string text;
    Out out(text);
    // Styles must precede read_data, coefficients need the types it creates, and the production
    // file replaces styles set before it, hence the order of the includes. zolt_set starts as none
    // so the first check has a value to compare. The data title expands into several words, and an
    // index variable holds the first, so the check sees the set or the word LAMMPS. The run values
    // are index variables too, which lets -var override them. A cell not yet relaxed gets 300
    // minimisation steps by default.
    fmt::format_to(out, R"(# A zolt cell with its {} force field. Run it in this directory: lmp -in {}
# Continue from a written data file (velocities kept): -var data {}.final.data -var velocities keep -var minimize 0
# The five files of the cell carry one set, {}: a file from another writing stops the run. A data
# file LAMMPS wrote (its title starts with LAMMPS) is taken as it is.
variable data index {}
variable zolt_set string none
include {}
{}variable zolt_data_title file ${{data}}
variable zolt_data_set index ${{zolt_data_title}}
{}variable zolt_data_title delete
variable zolt_data_set delete
read_data ${{data}}
include {}
{}include {}
{}
# ---- run section: edit freely ----
# Temperature (K), MD steps, ensemble (nvt, or npt: NVT for ${{equilibration}} steps, then NPT at
# ${{P}} atm), minimisation steps before MD (0: start from the cell as written). Override any of
# them without editing: lmp -in {} -var T 350 -var steps 500 -var ensemble npt
variable T index {}
variable steps index 10000
variable ensemble index nvt
variable equilibration index 5000
variable P index 1.0
variable minimize index {}
variable velocities index create
variable restart_every index 5000
thermo_style custom step time temp press density pe ebond eangle edihed eimp evdwl ecoul elong ke etotal econserve
thermo_modify norm no flush yes
thermo 100

if "${{minimize}} > 0" then "minimize 1.0e-6 1.0e-3 ${{minimize}} 100000" "reset_timestep 0"
if "${{velocities}} == create" then "velocity all create ${{T}} 4928459 mom yes rot no dist gaussian"
timestep 1.0
fix ensemble all nvt temp ${{T}} ${{T}} 100.0
# Restart files every ${{restart_every}} steps, the last two kept.
restart ${{restart_every}} {}.restart.1 {}.restart.2

# Positions sorted by atom id, read by zolt-analyze.
dump traj all custom 1000 {}.dump id mol type x y z ix iy iz
dump_modify traj sort id

if "${{ensemble}} == npt" then "run ${{equilibration}}" "unfix ensemble" &
   "fix ensemble all npt temp ${{T}} ${{T}} 100.0 iso ${{P}} ${{P}} 1000.0"
run ${{steps}}
write_data {}.final.data nocoeff
)",
                   m.name, input, stem, set, file_name(paths.data), file_name(paths.init),
                   set_check(file_name(paths.init), "zolt_set", input, set),
                   set_check("${data}", "zolt_data_set", input, set, "LAMMPS"), file_name(paths.settings),
                   set_check(file_name(paths.settings), "zolt_set", input, set), file_name(paths.production),
                   set_check(file_name(paths.production), "zolt_set", input, set), input, settings.temperature,
                   settings.relaxed ? 0 : 300, stem, stem, stem, stem);
    return text;
}

}  // namespace

LammpsPaths LammpsPaths::of(const std::string& data_path) {
    // The minimum keeps the start from wrapping around when the path is shorter than five
    // characters; such a path simply gains the suffixes. Cell.DATA gives Cell.data and Cell.in.
    const bool suffix = util::to_lower(std::string_view(data_path).substr(data_path.size() - std::min<std::size_t>(5, data_path.size()))) == ".data";
    const std::string stem = suffix ? data_path.substr(0, data_path.size() - 5) : data_path;
    return {stem + ".data", stem + ".in.init", stem + ".in.settings", stem + ".in.production", stem + ".in"};
}

LammpsTexts lammps_texts(const zolt::System& system, const LammpsRunSettings& settings, const LammpsPaths& paths) {
    const EngineModel cell = engine_model(system);
    const ForceFieldModel& m = cell.model;
    const LammpsSections s = sections_of(m);
    // The input text stays empty for now: it quotes the set, so it can be written only after the
    // set is known and takes no part in computing it.
    LammpsTexts t{data_text(cell.whole, m, s), init_text(m, s, settings), settings_text(m, s, settings),
                  production_text(m, s), ""};
    // The set goes first in the data file's title, the one word of it cell.in can read, and into a
    // variable that each included file sets.
    const std::string set = util::file_set_identifier({t.data, t.init, t.settings, t.production});
    t.data.insert(0, set + " ");
    const std::string line = fmt::format("variable zolt_set string {}  # the set of the cell's five files\n", set);
    // Goes below the title comment that opens each of these texts, so including the file sets the
    // variable before input_text's check reads it.
    for (std::string* text : {&t.init, &t.settings, &t.production}) text->insert(text->find('\n') + 1, line);
    t.input = input_text(m, settings, paths, set);
    return t;
}

}  // namespace zolt::engines
