#include "zolt/engines/lammps_writer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>

#include <fmt/format.h>

#include "zolt/engines/engine_model.hpp"
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/model/cell_frame.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

namespace zolt::engines {
namespace {

using namespace zolt::forcefield;
using Out = std::back_insert_iterator<std::string>;

std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Numbers distinct coefficient lists in order of first appearance.
class TypeTable {
public:
    std::size_t operator()(const std::vector<double>& v) {
        const auto [it, added] = index_.try_emplace(v, values.size());
        if (added) values.push_back(v);
        return it->second;
    }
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
    std::vector<std::string> type_style;  // per type
    std::vector<Term> terms;
    void add(const std::string& style, const std::vector<double>& coefficients, std::vector<std::size_t> atoms) {
        std::vector<double> key = coefficients;
        key.insert(key.begin(), static_cast<double>(std::hash<std::string>{}(style) % 1000003));
        const std::size_t type = types(key);
        if (type == type_style.size()) type_style.push_back(style);
        terms.push_back({type, std::move(atoms)});
    }
    std::vector<double> coefficients(std::size_t type) const {
        return {types.values[type].begin() + 1, types.values[type].end()};
    }
    bool hybrid() const {
        for (const auto& s : type_style) {
            if (s != type_style.front()) return true;
        }
        return false;
    }
    // The style line: "none", the one style, or "hybrid a b" in order of first use.
    std::string style_line() const {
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

// The model written as LAMMPS sections.
struct LammpsSections {
    Section bonds, angles, dihedrals, impropers;
    // Of rigid water: the O-H bond types and H-O-H angle types for SHAKE, the H-H bond types.
    std::vector<std::size_t> water_bond_types, water_angle_types, water_hh_types;
};

// The H-O-H angle of a rigid water from its O-H and H-H bond lengths (law of cosines), degrees.
double water_angle(const ForceFieldModel& m, const std::vector<std::size_t>& water) {
    double oh = 0.0, hh = 0.0;
    for (const HarmonicBond& b : m.bonds) {
        const bool h1 = b.atoms[0] == water[1] || b.atoms[1] == water[1];
        const bool h2 = b.atoms[0] == water[2] || b.atoms[1] == water[2];
        if (h1 && h2) hh = b.r0;
        else if (h1 || h2) oh = b.r0;
    }
    return std::acos(1.0 - hh * hh / (2.0 * oh * oh)) * 180.0 / std::numbers::pi;
}

LammpsSections sections_of(const ForceFieldModel& m) {
    LammpsSections s;
    for (const HarmonicBond& b : m.bonds) s.bonds.add("harmonic", {b.k, b.r0}, {b.atoms[0], b.atoms[1]});
    for (const FourierAngle& a : m.fourier_angles) {
        if (a.linear) s.angles.add("cosine", {a.k}, {a.atoms.begin(), a.atoms.end()});
        else s.angles.add("fourier", {a.k, a.c0, a.c1, a.c2}, {a.atoms.begin(), a.atoms.end()});
    }
    for (const HarmonicAngle& a : m.harmonic_angles) s.angles.add("harmonic", {a.k, a.theta0}, {a.atoms.begin(), a.atoms.end()});
    // Rigid water carries its geometry in an angle without force for SHAKE.
    for (const auto& w : m.rigid_molecules) {
        s.angles.add("harmonic", {0.0, water_angle(m, w)}, {w[1], w[0], w[2]});
        s.water_angle_types.push_back(s.angles.terms.back().type);
    }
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
    for (const PeriodicTorsion& t : m.torsions) {
        harmonic = harmonic && t.cosines.size() == 1 && (t.cosines[0].phase == 0.0 || t.cosines[0].phase == 180.0);
    }
    for (const PeriodicTorsion& t : m.torsions) {
        std::vector<std::size_t> atoms(t.atoms.begin(), t.atoms.end());
        if (harmonic) {
            const Cosine& c = t.cosines[0];
            s.dihedrals.add("harmonic", {c.k, c.phase == 0.0 ? 1.0 : -1.0, static_cast<double>(c.n)}, atoms);
        } else {
            std::vector<double> coefficients{static_cast<double>(t.cosines.size())};
            for (const Cosine& c : t.cosines) coefficients.insert(coefficients.end(), {c.k, static_cast<double>(c.n), c.phase});
            s.dihedrals.add("fourier", coefficients, atoms);
        }
    }
    for (const PlaneRestraint& p : m.plane_restraints) {
        s.impropers.add("distance", {p.k, 0.0}, {p.atoms.begin(), p.atoms.end()});
    }
    for (const PeriodicImproper& i : m.impropers) {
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

void write_coefficients(Out out, const char* title, const Section& section, const char* dihedral_kind = nullptr) {
    if (section.type_style.empty()) return;
    fmt::format_to(out, "\n{} # {}\n\n", title, section.style_line());
    for (std::size_t t = 0; t < section.type_style.size(); ++t) {
        const std::string& style = section.type_style[t];
        fmt::format_to(out, "{}{}", t + 1, section.hybrid() ? " " + style : "");
        const auto c = section.coefficients(t);
        for (std::size_t k = 0; k < c.size(); ++k) {
            const bool whole = (dihedral_kind != nullptr && style == "harmonic" && k >= 1) ||
                               (style == "cvff" && k >= 1) || (dihedral_kind != nullptr && style == "fourier" && k % 3 != 1);
            if (whole) fmt::format_to(out, " {}", static_cast<long long>(std::llround(c[k])));
            else fmt::format_to(out, " {}", c[k]);
        }
        out = '\n';
    }
}

void write_terms(Out out, const char* title, const Section& section) {
    if (section.terms.empty()) return;
    fmt::format_to(out, "\n{}\n\n", title);
    for (std::size_t t = 0; t < section.terms.size(); ++t) {
        fmt::format_to(out, "{} {}", t + 1, section.terms[t].type + 1);
        for (std::size_t a : section.terms[t].atoms) fmt::format_to(out, " {}", a + 1);
        out = '\n';
    }
}

std::string data_text(const zolt::System& system, const ForceFieldModel& m, const LammpsSections& s) {
    const CellFrame frame = CellFrame::of(system.cell);
    const std::vector<std::uint64_t> mol = molecule_ids(system);
    std::string text;
    Out out(text);
    fmt::format_to(out, "LAMMPS data file of a zolt cell: {}, units real, atom style full\n\n", m.name);
    fmt::format_to(out, "{} atoms\n{} bonds\n{} angles\n{} dihedrals\n{} impropers\n\n", system.atoms.size(),
                   s.bonds.terms.size(), s.angles.terms.size(), s.dihedrals.terms.size(), s.impropers.terms.size());
    fmt::format_to(out, "{} atom types\n{} bond types\n{} angle types\n{} dihedral types\n{} improper types\n\n",
                   m.atom_types.size(), s.bonds.type_style.size(), s.angles.type_style.size(),
                   s.dihedrals.type_style.size(), s.impropers.type_style.size());
    fmt::format_to(out, "0 {} xlo xhi\n0 {} ylo yhi\n0 {} zlo zhi\n", frame.lx(), frame.ly(), frame.lz());
    if (!frame.orthogonal()) fmt::format_to(out, "{} {} {} xy xz yz\n", frame.xy(), frame.xz(), frame.yz());

    if (!m.atom_types.empty()) {
        fmt::format_to(out, "\nMasses\n\n");
        for (std::size_t t = 0; t < m.atom_types.size(); ++t) {
            fmt::format_to(out, "{} {} # {}\n", t + 1, m.atom_types[t].mass, m.atom_types[t].label);
        }
    }
    write_coefficients(out, "Bond Coeffs", s.bonds);
    write_coefficients(out, "Angle Coeffs", s.angles);
    write_coefficients(out, "Dihedral Coeffs", s.dihedrals, "dihedral");
    write_coefficients(out, "Improper Coeffs", s.impropers);
    if (!system.atoms.empty()) {
        fmt::format_to(out, "\nAtoms # full\n\n");
        for (std::size_t a = 0; a < system.atoms.size(); ++a) {
            const WrappedPosition w = wrap_in_frame(frame, system.atoms[a].position);
            fmt::format_to(out, "{} {} {} {} {} {} {} {} {} {}\n", a + 1, mol[a], m.type_of[a] + 1, m.charges[a],
                           w.position.x(), w.position.y(), w.position.z(), w.image[0], w.image[1], w.image[2]);
        }
    }
    write_terms(out, "Bonds", s.bonds);
    write_terms(out, "Angles", s.angles);
    write_terms(out, "Dihedrals", s.dihedrals);
    write_terms(out, "Impropers", s.impropers);
    return text;
}

std::string init_text(const ForceFieldModel& m, const LammpsSections& s, const LammpsRunSettings& settings) {
    const double rc = settings.cutoff;
    std::string text;
    Out out(text);
    fmt::format_to(out, "# {} of zolt: the lines that precede read_data.\n", m.name);
    fmt::format_to(out, "units real\natom_style full\nboundary p p p\n");
    fmt::format_to(out, "bond_style {}\n", s.bonds.style_line());
    fmt::format_to(out, "angle_style {}\n", s.angles.style_line());
    fmt::format_to(out, "dihedral_style {}\n", s.dihedrals.style_line());
    fmt::format_to(out, "improper_style {}\n", s.impropers.style_line());
    const PairRules& rules = m.pairs;
    if (rules.taper_start < 1.0) {
        fmt::format_to(out, "# van der Waals: 12-6 with a taper from {} rc to rc; damped shifted-force Coulomb.\n",
                       rules.taper_start);
        fmt::format_to(out, "pair_style hybrid/overlay lj/mdf {} {} lepton/coul {}\n", rules.taper_start * rc, rc, rc);
    } else {
        fmt::format_to(out, "# van der Waals: 12-6 truncated at rc; damped shifted-force Coulomb.\n");
        fmt::format_to(out, "pair_style hybrid/overlay lj/cut {} lepton/coul {}\n", rc, rc);
    }
    if (m.name == "UFF") {
        fmt::format_to(out, "# 1-2 pairs excluded, van der Waals of 1-3 pairs x0.1 and of 1-4 pairs x0.5.\n");
    } else {
        fmt::format_to(out, "# 1-2 and 1-3 pairs excluded, 1-4 pairs x{} (van der Waals) and x{} (Coulomb).\n",
                       rules.lj_14, rules.coulomb_14);
    }
    fmt::format_to(out, "special_bonds lj 0.0 {:.1f} {:.1f} coul 0.0 {:.1f} {}\n", rules.lj_13, rules.lj_14,
                   rules.coulomb_13, rules.coulomb_14 == 1.0 ? std::string("1.0") : fmt::format("{}", rules.coulomb_14));
    if (m.electrostatics.factor != 1.0) {
        fmt::format_to(out, "# Electrostatics at {} strength for every included pair.\n",
                       m.electrostatics.factor == 0.5 ? std::string("half") : fmt::format("{}", m.electrostatics.factor));
        fmt::format_to(out, "dielectric {:.1f}\n", 1.0 / m.electrostatics.factor);
    }
    return text;
}

// The damped shifted-force Coulomb pair energy per unit qqrd2e, erfc(alpha r)/r - e_c + f_c (r - rc),
// with the constants folded into one.
std::string coulomb_expression(const Electrostatics& electrostatics, double cutoff) {
    const Electrostatics::Shift shift = electrostatics.shift(cutoff);
    return fmt::format("qi*qj*(erfc({}*r)/r+{}*r-{})", electrostatics.alpha, shift.force, shift.energy + shift.force * cutoff);
}

std::string settings_text(const ForceFieldModel& m, const LammpsRunSettings& settings) {
    const char* lj = m.pairs.taper_start < 1.0 ? "lj/mdf" : "lj/cut";
    std::string text;
    Out out(text);
    fmt::format_to(out, "# {} of zolt: the lines that follow read_data.\n", m.name);
    fmt::format_to(out, "# Lennard-Jones epsilon (kcal/mol) and sigma (A) of every pair of atom types.\n");
    for (std::size_t i = 0; i < m.atom_types.size(); ++i) {
        for (std::size_t j = i; j < m.atom_types.size(); ++j) {
            fmt::format_to(out, "pair_coeff {} {} {} {} {} # {} {}\n", i + 1, j + 1, lj, m.epsilon(i, j), m.sigma(i, j),
                           m.atom_types[i].label, m.atom_types[j].label);
        }
    }
    fmt::format_to(out, "# Damped shifted-force Coulomb, damping {}/A, the forces of our evaluation.\n",
                   m.electrostatics.alpha);
    fmt::format_to(out, "pair_coeff * * lepton/coul \"{}\"\n", coulomb_expression(m.electrostatics, settings.cutoff));
    return text;
}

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

// Production styles of a truncated Lennard-Jones model: long-range Coulomb by PPPM, water held
// by SHAKE.
std::string production_text(const ForceFieldModel& m, const LammpsSections& s) {
    std::string text;
    Out out(text);
    fmt::format_to(out, R"(
# Production styles: Lennard-Jones truncated at ${{rc}} A with long-range Coulomb (PPPM),
# Lorentz-Berthelot mixing and the AMBER 1-4 scaling. Remove this block to keep the exact
# styles of the force-field evaluation above.
variable rc index 10.0
pair_style lj/cut/coul/long ${{rc}}
pair_modify mix arithmetic
)");
    for (std::size_t t = 0; t < m.atom_types.size(); ++t) {
        fmt::format_to(out, "pair_coeff {} {} {} {} # {}\n", t + 1, t + 1, m.atom_types[t].epsilon, m.atom_types[t].sigma,
                       m.atom_types[t].label);
    }
    fmt::format_to(out, "special_bonds amber\nkspace_style pppm 1.0e-5\n");
    if (!m.rigid_molecules.empty()) {
        std::vector<std::size_t> water_types;
        for (const auto& w : m.rigid_molecules) {
            for (std::size_t atom : w) water_types.push_back(m.type_of[atom]);
        }
        fmt::format_to(out, "# Rigid water: SHAKE on the O-H bonds and the H-O-H angle; the H-H bonds go.\n");
        fmt::format_to(out, "group water type{}\n", type_list(water_types));
        for (std::size_t t : distinct(s.water_hh_types)) fmt::format_to(out, "delete_bonds water bond {} remove\n", t + 1);
        fmt::format_to(out, "fix rigid_water water shake 1.0e-4 100 0 b{} a{}\n", type_list(s.water_bond_types),
                       type_list(s.water_angle_types));
    }
    return text;
}

std::string input_text(const ForceFieldModel& m, const LammpsSections& s, const LammpsRunSettings& settings,
                       const LammpsPaths& paths) {
    const std::string stem = file_name(paths.input).substr(0, file_name(paths.input).size() - 3);
    const bool production = m.pairs.taper_start >= 1.0;
    std::string text;
    Out out(text);
    fmt::format_to(out, "# A zolt cell with its {} force field. Run it in this directory: lmp -in {}\n", m.name,
                   file_name(paths.input));
    fmt::format_to(out, "include {}\nread_data {}\ninclude {}\n", file_name(paths.init), file_name(paths.data),
                   file_name(paths.settings));
    if (production) text += production_text(m, s);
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

LammpsPaths LammpsPaths::of(const std::string& data_path) {
    const bool suffix = util::to_lower(std::string_view(data_path).substr(data_path.size() - std::min<std::size_t>(5, data_path.size()))) == ".data";
    const std::string stem = suffix ? data_path.substr(0, data_path.size() - 5) : data_path;
    return {stem + ".data", stem + ".in.init", stem + ".in.settings", stem + ".in"};
}

LammpsTexts lammps_texts(const zolt::System& system, const LammpsRunSettings& settings, const LammpsPaths& paths) {
    const EngineModel cell = engine_model(system);
    const ForceFieldModel& m = cell.model;
    const LammpsSections s = sections_of(m);
    return {data_text(cell.whole, m, s), init_text(m, s, settings), settings_text(m, settings),
            input_text(m, s, settings, paths)};
}

}  // namespace zolt::engines
