/*
 * Renders a system as four GROMACS texts in memory: topology, coordinates and the run settings of
 * two stages. gromacs_texts fixes the residue names once for both topology and .gro; top_text then
 * takes the engine model, refuses forms GROMACS lacks, sorts the terms by molecule and writes each
 * distinct molecule body once. Atom indices stay zero-based over the whole cell until a line is
 * printed, where they become one-based within their molecule. Stamping comes last, because the set
 * identifier is computed from the four finished texts.
 */
#include "zolt/engines/gromacs_writer.hpp"

#include <algorithm>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "zolt/engines/engine_model.hpp"
#include "zolt/io/gro_writer.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file_set.hpp"
#include "zolt/util/text.hpp"

namespace zolt::engines {
namespace {

using namespace zolt::forcefield;
using Out = std::back_insert_iterator<std::string>;

// Thermochemical calorie; the model's energies and force constants pass through it when printed.
constexpr double kKjPerKcal = 4.184;

// Only the part after the last slash is quoted, so the run commands work from the directory that
// holds the files.
std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
constexpr double kNmPerAngstrom = 0.1;
// The non-bonded cutoff of the run settings, nm: the LAMMPS production cutoff.
constexpr double kCutoffNm = 1.0;

// The model's forms must be GROMACS's own: harmonic bonds and angles, periodic torsions and
// impropers, Lorentz-Berthelot Lennard-Jones truncated at the cutoff, 1-2 and 1-3 pairs excluded.
void check_representable(const ForceFieldModel& m) {
    // The taper start is a fraction of the cutoff, so 1.0 or more means no taper. The 1-4 factors
    // are not tested, because [ defaults ] can carry their values.
    const bool exact = m.name != "UFF" && m.fourier_angles.empty() && m.plane_restraints.empty() &&
                       m.pairs.mixing == MixingRule::LorentzBerthelot && m.pairs.taper_start >= 1.0 &&
                       m.pairs.lj_13 == 0.0 && m.pairs.coulomb_13 == 0.0;
    if (!exact) throw gromacs_refusal(m.name);
}

// The terms of one molecule, as indices into the model's lists.
struct MoleculeTerms {
    // Kept in the order of the model's lists. Bodies are compared as text, so two molecules share
    // a moleculetype only when their terms also come in the same order.
    std::vector<std::size_t> bonds, angles, torsions, impropers;
    std::vector<std::pair<std::size_t, std::size_t>> pairs_14;  // atoms of the 1-4 pairs
    // Points into the model's rigid_molecules, so the model must outlive this struct; null selects
    // the ordinary sections.
    const std::vector<std::size_t>* water = nullptr;  // O, H, H when the molecule is rigid water
};

// Parallel vectors: entry k belongs to the molecule whose component number is k + 1.
struct Molecules {
    std::vector<std::size_t> first, size;  // per molecule, in cell order
    std::vector<MoleculeTerms> terms;
};

// Relies on bonded_components numbering the molecules from 1 in the order of their first atoms.
Molecules molecules_of(const EngineModel& cell) {
    const zolt::System& system = cell.whole;
    const ForceFieldModel& m = cell.model;
    const std::vector<std::uint64_t> component = bonded_components(system);
    Molecules out;
    for (std::size_t a = 0; a < component.size(); ++a) {
        // Consecutive molecules give numbers that never fall. Components 1, 2, 1 stop at the third
        // atom, and the message names atom 3 and atom 1.
        if (a > 0 && component[a] < component[a - 1]) {
            throw Error(fmt::format("GROMACS needs the atoms of each molecule consecutive: atom {} belongs to the "
                                    "molecule of atom {}, after atoms of another molecule",
                                    a + 1, out.first[component[a] - 1] + 1));
        }
        // A number above the count of molecules so far opens a new one: components 1, 1, 2 give
        // first = {0, 2} and size = {2, 1}.
        if (component[a] > out.first.size()) {
            out.first.push_back(a);
            out.size.push_back(0);
        }
        ++out.size.back();
    }
    out.terms.resize(out.first.size());
    // The first atom of a term stands for all of them, which takes a term to lie within one
    // molecule.
    const auto of = [&](std::size_t atom) -> MoleculeTerms& { return out.terms[component[atom] - 1]; };
    for (std::size_t t = 0; t < m.bonds.size(); ++t) of(m.bonds[t].atoms[0]).bonds.push_back(t);
    for (std::size_t t = 0; t < m.harmonic_angles.size(); ++t) of(m.harmonic_angles[t].atoms[0]).angles.push_back(t);
    for (std::size_t t = 0; t < m.torsions.size(); ++t) of(m.torsions[t].atoms[0]).torsions.push_back(t);
    for (std::size_t t = 0; t < m.impropers.size(); ++t) of(m.impropers[t].atoms[0]).impropers.push_back(t);
    for (const SpecialPair& p : cell.special_pairs) {
        // Bonded and 1-3 pairs need no lines: nrexcl 3 excludes neighbours up to three bonds away,
        // and [ pairs ] brings the 1-4 ones back scaled.
        if (p.kind == PairClasses::OneFour) of(p.i).pairs_14.emplace_back(p.i, p.j);
    }
    for (const auto& w : m.rigid_molecules) {
        const std::size_t k = component[w[0]] - 1;
        // The water sections are written with the fixed numbers 1, 2 and 3, so the molecule must
        // hold exactly these three atoms and begin with w[0], the oxygen.
        if (w.size() != 3 || out.size[k] != 3 || out.first[k] != w[0]) {
            throw Error(fmt::format("GROMACS's SETTLE needs the oxygen first in each water: the water of atoms {}-{} "
                                    "starts with atom {}",
                                    out.first[k] + 1, out.first[k] + out.size[k], out.first[k] + 1));
        }
        out.terms[k].water = &w;
    }
    return out;
}

// The sections of one moleculetype after its name line, atoms numbered from 1 within it.
std::string molecule_body(const zolt::System& system, const ForceFieldModel& m, std::size_t first, std::size_t size,
                          const MoleculeTerms& t, const io::ResidueNameColumn& residue_names) {
    // Atom index 10 in a molecule starting at index 7 becomes 4. Without local numbers, copies of
    // one molecule would never give equal bodies.
    const auto local = [&](std::size_t atom) { return atom - first + 1; };
    std::string text;
    Out out(text);
    fmt::format_to(out, "\n[ atoms ]\n;   nr  type  resnr  residue  atom  cgnr  charge  mass\n");
    std::size_t residue = 1;
    for (std::size_t a = first; a < first + size; ++a) {
        // Residues are renumbered by changes of res_id, so copies with other ids in the cell still
        // match. Ids 7, 7, 8 become 1, 1, 2, and an id that returns after another counts as a new
        // residue.
        if (a > first && system.atoms[a].res_id != system.atoms[a - 1].res_id) ++residue;
        const ModelAtomType& type = m.atom_types[m.type_of[a]];
        // The charge is given per atom here and takes the place of the 0.0 in [ atomtypes ]; each
        // atom is its own charge group.
        fmt::format_to(out, "{:>6} {:>6} {:>6} {:>6} {:>6} {:>6} {:>14.10g} {:>10.6g}\n", local(a), type.label, residue,
                       residue_names.of(system.atoms[a]), system.atoms[a].element, local(a), m.charges[a], type.mass);
    }
    // Harmonic k of E = k (x - x0)^2 in kcal/mol becomes GROMACS's kb of E = kb/2 (x - x0)^2 in kJ/mol.
    const auto bond_lines = [&](Out o) {
        fmt::format_to(o, "\n[ bonds ]\n;  ai   aj  funct  b0 (nm)  kb (kJ/mol/nm^2)\n");
        for (std::size_t b : t.bonds) {
            const HarmonicBond& bond = m.bonds[b];
            // The factor 100 turns 1/Å^2 into 1/nm^2: k = 300 gives 2 x 300 x 4.184 x 100 =
            // 251040.
            fmt::format_to(o, "{:>5} {:>5} 1 {:.10g} {:.10g}\n", local(bond.atoms[0]), local(bond.atoms[1]),
                           bond.r0 * kNmPerAngstrom, 2.0 * bond.k * kKjPerKcal * 100.0);
        }
    };
    // Rigid water returns early with its own sections. Defining FLEXIBLE swaps the constraint for
    // the bonds, so the two never act together.
    if (t.water != nullptr) {
        const auto& w = *t.water;
        // A bond touching the oxygen gives the O-H length and the remaining one the H-H length, so
        // the model has to hold the H-H distance as a bond term too.
        double oh = 0.0, hh = 0.0;
        for (std::size_t b : t.bonds) {
            const auto [i, j] = m.bonds[b].atoms;
            (i == w[0] || j == w[0] ? oh : hh) = m.bonds[b].r0 * kNmPerAngstrom;
        }
        fmt::format_to(out, "\n#ifdef FLEXIBLE\n");
        bond_lines(out);
        fmt::format_to(out, "\n#else\n\n[ settles ]\n; OW  funct  doh (nm)  dhh (nm)\n1 1 {:.10g} {:.10g}\n\n#endif\n", oh, hh);
        // Each atom lists the other two, so the water has no non-bonded terms within itself in
        // either branch.
        fmt::format_to(out, "\n[ exclusions ]\n1 2 3\n2 1 3\n3 1 2\n");
        return text;
    }
    if (!t.bonds.empty()) bond_lines(out);

    // 1-4 pairs as our evaluation classifies them (a pair that is also 1-2 or 1-3 through a ring is not one).
    if (!t.pairs_14.empty()) {
        fmt::format_to(out, "\n[ pairs ]\n;  ai   aj  funct\n");
        // No parameters follow the function number: with gen-pairs set to yes, grompp derives them
        // from the atom types and fudgeLJ.
        for (const auto& [i, l] : t.pairs_14) fmt::format_to(out, "{:>5} {:>5} 1\n", local(i), local(l));
    }
    if (!t.angles.empty()) {
        fmt::format_to(out, "\n[ angles ]\n;  ai   aj   ak  funct  theta0 (deg)  k (kJ/mol/rad^2)\n");
        for (std::size_t a : t.angles) {
            const HarmonicAngle& angle = m.harmonic_angles[a];
            // The constant is doubled as for bonds, but being per rad^2 it needs no length factor:
            // k = 50 gives 418.4.
            fmt::format_to(out, "{:>5} {:>5} {:>5} 1 {:.10g} {:.10g}\n", local(angle.atoms[0]), local(angle.atoms[1]),
                           local(angle.atoms[2]), angle.theta0, 2.0 * angle.k * kKjPerKcal);
        }
    }
    // The amplitude is converted but not doubled, since both sides write k (1 + cos(n phi -
    // phase)).
    const auto cosine_line = [&](Out o, const std::array<std::size_t, 4>& atoms, int funct, const Cosine& c) {
        fmt::format_to(o, "{:>5} {:>5} {:>5} {:>5} {} {:.10g} {:.10g} {}\n", local(atoms[0]), local(atoms[1]),
                       local(atoms[2]), local(atoms[3]), funct, c.phase, c.k * kKjPerKcal, c.n);
    };
    if (!t.torsions.empty()) {
        fmt::format_to(out, "\n[ dihedrals ]\n; proper: one line per cosine;  ai   aj   ak   al  funct  phase  kd (kJ/mol)  pn\n");
        for (std::size_t d : t.torsions) {
            // Function 9 lets several lines name the same four atoms and sums them, so a torsion
            // of three cosines takes three lines.
            for (const Cosine& c : m.torsions[d].cosines) cosine_line(out, m.torsions[d].atoms, 9, c);
        }
    }
    if (!t.impropers.empty()) {
        fmt::format_to(out, "\n[ dihedrals ]\n; improper, the centre third;  ai   aj   ak   al  funct  phase  kd (kJ/mol)  pn\n");
        // Function 4 is the periodic improper, with a single cosine per term.
        for (std::size_t d : t.impropers) cosine_line(out, m.impropers[d].atoms, 4, m.impropers[d].cosine);
    }
    return text;
}

// The topology; residue names as the .gro beside it writes them.
std::string top_text(const EngineModel& cell, const io::ResidueNameColumn& residue_names) {
    const zolt::System& system = cell.whole;
    const ForceFieldModel& m = cell.model;
    check_representable(m);
    const Molecules molecules = molecules_of(cell);
    std::string text;
    Out out(text);
    fmt::format_to(out, "; GROMACS topology of a zolt cell: {}. Units nm, kJ/mol, degrees.\n", m.name);
    // Combination rule 2 reads sigma and epsilon and mixes them by Lorentz-Berthelot, the rule
    // check_representable demanded. The two fudge factors scale the pairs listed in [ pairs ].
    fmt::format_to(out, "\n[ defaults ]\n; nbfunc  comb-rule  gen-pairs  fudgeLJ  fudgeQQ\n1 2 yes {:.10g} {:.10g}\n",
                   m.pairs.lj_14, m.pairs.coulomb_14);
    fmt::format_to(out, "\n[ atomtypes ]\n; name  at.num  mass  charge  ptype  sigma (nm)  epsilon (kJ/mol)\n");
    for (const ModelAtomType& type : m.atom_types) {
        fmt::format_to(out, "{:<6} {:>3} {:>10.6g} 0.0 A {:.10g} {:.10g}\n", type.label, type.element, type.mass,
                       type.sigma * kNmPerAngstrom, type.epsilon * kKjPerKcal);
    }

    // One moleculetype per distinct body, named after its first residue.
    std::map<std::string, std::size_t> type_of_body;
    std::vector<std::string> names;
    std::vector<std::pair<std::size_t, std::size_t>> counts;  // (moleculetype, consecutive count)
    for (std::size_t k = 0; k < molecules.first.size(); ++k) {
        // The body leaves out the molecule's name, so the name cannot keep equal molecules apart.
        const std::string body = molecule_body(system, m, molecules.first[k], molecules.size[k], molecules.terms[k],
                                               residue_names);
        // A new body is given the index its name is about to take in `names`; a known one returns
        // its earlier index.
        const auto [it, added] = type_of_body.try_emplace(body, names.size());
        if (added) {
            const std::string& base = residue_names.of(system.atoms[molecules.first[k]]);
            std::string name = base;
            // Different bodies can begin with the same residue, but moleculetype names must be
            // unique: a second MOL becomes MOL_2 and a third MOL_3.
            for (std::size_t n = 2; std::count(names.begin(), names.end(), name) > 0; ++n) name = fmt::format("{}_{}", base, n);
            names.push_back(name);
            fmt::format_to(out, "\n[ moleculetype ]\n; name  nrexcl\n{} 3\n{}", name, body);
        }
        // [ molecules ] has to follow the atom order of the .gro, so only neighbouring repeats are
        // merged: types A, A, B, A give A 2, B 1, A 1.
        if (!counts.empty() && counts.back().first == it->second) ++counts.back().second;
        else counts.emplace_back(it->second, 1);
    }
    fmt::format_to(out, "\n[ system ]\nzolt cell in {}\n\n[ molecules ]\n; name  count\n", m.name);
    for (const auto& [type, count] : counts) fmt::format_to(out, "{} {}\n", names[type], count);
    return text;
}

// Run settings of the NVT stage (velocities drawn at the temperature) or the NPT stage at 1 bar
// that continues it.
std::string mdp_text(double temperature, bool npt, const GromacsPaths& paths) {
    std::string text;
    Out out(text);
    // The 100 ps in the title are 50000 steps of 0.002 ps, so a change to either needs a change to
    // the title. The 2 fs step depends on the constrained bonds to hydrogen. The placeholders are
    // filled in order, which is why the cutoff is passed three times and the temperature again at
    // the end.
    fmt::format_to(out, R"(; {} stage for a zolt cell: 100 ps at {} K{}.
; {}
integrator           = md
dt                   = 0.002
nsteps               = 50000
nstxout-compressed   = 5000
nstenergy            = 500
nstlog               = 500
cutoff-scheme        = Verlet
pbc                  = xyz
; Lennard-Jones and real-space Coulomb cut at {} nm, long-range Coulomb by PME, the
; dispersion correction for energy and pressure.
coulombtype          = PME
rcoulomb             = {}
vdwtype              = Cut-off
rvdw                 = {}
DispCorr             = EnerPres
; Bonds to hydrogen constrained (water by SETTLE in the topology).
constraints          = h-bonds
constraint-algorithm = LINCS
tcoupl               = V-rescale
tc-grps              = System
tau-t                = 0.1
ref-t                = {}
)",
                   npt ? "NPT" : "NVT", temperature, npt ? " and 1 bar" : "",
                   npt ? fmt::format("After the NVT stage: gmx grompp -f {} -c nvt.gro -t nvt.cpt -p {} -o npt.tpr",
                                     file_name(paths.npt), file_name(paths.top))
                       : fmt::format("gmx grompp -f {} -c {} -p {} -o nvt.tpr, then gmx mdrun -deffnm nvt",
                                     file_name(paths.nvt), file_name(paths.gro), file_name(paths.top)),
                   kCutoffNm, kCutoffNm, kCutoffNm, temperature);
    // NPT goes on from the NVT checkpoint, so it keeps those velocities; drawing new ones would
    // undo the equilibration.
    if (npt) {
        fmt::format_to(out, R"(pcoupl               = C-rescale
pcoupltype           = isotropic
tau-p                = 2.0
ref-p                = 1.0
compressibility      = 4.5e-5
continuation         = yes
gen-vel              = no
)");
    } else {
        // Seed -1 lets grompp choose one, so repeated preparations start from different
        // velocities.
        fmt::format_to(out, "pcoupl               = no\ngen-vel              = yes\ngen-temp             = {}\ngen-seed             = -1\n",
                       temperature);
    }
    return text;
}

// Puts the set of the four files into each: the .gro title and a comment in the others. The
// .mdp files define it (-DZOLT_SET and the set), and the topology stops grompp when an .mdp of
// another writing defines ZOLT_SET without it (an .mdp of the user's own, without ZOLT_SET,
// passes).
void stamp_set(GromacsTexts& t, const GromacsPaths& paths) {
    // Taken before the texts are changed, as the identifier cannot be part of what it is computed
    // from.
    const std::string set = util::file_set_identifier({t.top, t.gro, t.nvt, t.npt});
    const auto after_first_line = [](std::string& text, const std::string& lines) {
        // Needs a text that opens with a one-line title, which then stays first.
        text.insert(text.find('\n') + 1, lines);
    };
    // The identifier doubles as a macro name, so it must be a valid preprocessor identifier. The
    // outer test lets an .mdp without ZOLT_SET through; the inner one fires when only the
    // identifier is absent.
    after_first_line(t.top, fmt::format(R"(; {0}: the set of {1}, {2}, {3} and {4}, written together.
#ifdef ZOLT_SET
#ifndef {0}
#error The .mdp file is not of the set of {1} ({0}): they come from different writings of the cell. Write the cell again.
#endif
#endif
)",
                                        set, file_name(paths.top), file_name(paths.gro), file_name(paths.nvt),
                                        file_name(paths.npt)));
    // Added to the end of the title line, because the .gro format expects the atom count on the
    // second line and an extra line would shift it.
    t.gro.insert(t.gro.find('\n'), ", " + set);
    for (std::string* mdp : {&t.nvt, &t.npt}) {
        after_first_line(*mdp, fmt::format("; The set of the cell's four files; {} checks it.\ndefine               = -DZOLT_SET -D{}\n",
                                           file_name(paths.top), set));
    }
}

}  // namespace

// Returned rather than thrown; check_representable throws it with the model's name.
Error gromacs_refusal(const std::string& force_field) {
    return Error(fmt::format(
        "{} cannot be written exactly in GROMACS (no cosine-Fourier angle, no damped shifted-force Coulomb in "
        "the Verlet scheme). LAMMPS (.data) and OpenMM (System.to_openmm()) compute it exactly; for GROMACS, "
        "build the cell in GAFF2 (force_field: gaff2)",
        force_field));
}

GromacsPaths GromacsPaths::of(const std::string& top_path) {
    const std::size_t n = top_path.size();
    // The length test comes first, since n - 4 would wrap around for a shorter path. Cell.TOP
    // gives the stem Cell and so the file Cell.top.
    const bool suffix = n >= 4 && util::to_lower(std::string_view(top_path).substr(n - 4)) == ".top";
    const std::string stem = suffix ? top_path.substr(0, n - 4) : top_path;
    return {stem + ".top", stem + ".gro", stem + ".nvt.mdp", stem + ".npt.mdp"};
}

GromacsTexts gromacs_texts(const zolt::System& system, double temperature, const GromacsPaths& paths) {
    const io::ResidueNameColumn residue_names(system, io::kGroResidueWidth, false, ".gro and .top");
    // The topology is built from an unwrapped copy while the .gro takes the positions of `system`
    // as given; the two have to share only the atom order.
    std::string top = top_text(engine_model(system), residue_names);
    GromacsTexts t{std::move(top), io::write_gro(system, residue_names), mdp_text(temperature, false, paths),
                   mdp_text(temperature, true, paths)};
    stamp_set(t, paths);
    return t;
}

}  // namespace zolt::engines
