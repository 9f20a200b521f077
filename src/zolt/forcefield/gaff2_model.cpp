/*
 * Splits a system into its bonded molecules, gives each distinct one GAFF2 types and charges, and
 * turns a typed system into a force field model. assign_gaff2 has to run before gaff2_model: it
 * stores atom types, charges and a list of parameter texts in the system, and gaff2_model reads
 * them back, with gaff2_parameters laying the texts over gaff2.dat. Molecules count as equal when
 * their graph keys match, which compares them atom by atom in order, so a result for atom k of one
 * holds for atom k of the other.
 */
#include "zolt/forcefield/gaff2_model.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "zolt/forcefield/ambertools.hpp"
#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/log.hpp"

namespace zolt::forcefield {
namespace {

namespace fs = std::filesystem;

// The connected components of the bonds: a component number per atom and the atoms of each.
std::vector<std::vector<std::size_t>> components(const zolt::System& system) {
    // Union-find: each atom starts as its own root, and each bond then joins the trees of its two
    // ends. An atom without bonds stays a component of its own.
    std::vector<std::size_t> parent(system.atoms.size());
    for (std::size_t a = 0; a < parent.size(); ++a) parent[a] = a;
    // Halves the path while climbing, by pointing each visited atom at its grandparent, so later
    // lookups in a long chain stay short.
    const auto root = [&](std::size_t a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    for (const Bond& b : system.bonds) parent[root(b.i)] = root(b.j);
    // Roots are numbered as the atoms are walked upwards, so components come in order of their
    // lowest atom and each list ascends. With three atoms and one bond 0-2, the root of 0 and 2 is
    // 2, and the result is {0, 2}, {1}.
    std::map<std::size_t, std::size_t> number;
    std::vector<std::vector<std::size_t>> out;
    for (std::size_t a = 0; a < parent.size(); ++a) {
        const auto [it, added] = number.try_emplace(root(a), out.size());
        if (added) out.emplace_back();
        out[it->second].push_back(a);
    }
    return out;
}

// A molecule's graph as a key: elements and formal charges in atom order, then each atom's bonds
// (those it opens) in the order they are listed.
std::string graph_key(const MoleculeTemplate& m) {
    // Positions are left out, so copies of a molecule in different conformations share one key.
    // Atom order does count: the same molecule with its atoms listed differently gets another key
    // and is typed separately.
    std::string key;
    for (const Atom& a : m.atoms) key += fmt::format("{}:{};", atomic_number_of(a.element), a.formal_charge);
    // Grouping the bonds under their first atom makes the key independent of how the bonds of
    // different atoms are interleaved in the list. Only the order among one atom's own bonds, and
    // which end is i, still matter.
    std::vector<std::vector<std::size_t>> bonds_of(m.atoms.size());
    for (std::size_t b = 0; b < m.bonds.size(); ++b) bonds_of[m.bonds[b].i].push_back(b);
    for (std::size_t a = 0; a < m.atoms.size(); ++a) {
        for (std::size_t b : bonds_of[a]) key += fmt::format("{}-{}:{};", m.bonds[b].i, m.bonds[b].j, m.bonds[b].order);
    }
    return key;
}

// The molecule of a component, atoms in system order. Its coordinates
// are made whole: each atom is moved to the image nearest the atom through which the bonds
// first reach it, then the molecule is centred on the origin, so that what typing sees does
// not depend on where the copy lies in the cell. `whole` is false when that fails: a bond is
// then still longer than its nearest image (a molecule that wraps through the cell into itself).
MoleculeTemplate extract(const zolt::System& system, const std::vector<std::size_t>& atoms,
                         const std::vector<std::vector<std::size_t>>& bonds_of, bool& whole) {
    // The small system carries the cell because unwrap and the nearest-image check work on a whole
    // System, not on a template.
    zolt::System molecule = zolt::System::with_cell(system.cell);
    // Maps an atom's index in the system to its index in the molecule, which the copied bonds must
    // use.
    std::map<std::size_t, std::size_t> local;
    for (std::size_t a : atoms) {
        local[a] = molecule.atoms.size();
        molecule.atoms.push_back(system.atoms[a]);
    }
    for (std::size_t a : atoms) {
        for (std::size_t b : bonds_of[a]) {
            const Bond& bond = system.bonds[b];
            // bonds_of lists a bond under both of its ends. Taking it only at its first atom adds
            // it once.
            if (bond.i != a) continue;
            molecule.bonds.push_back({local[bond.i], local[bond.j], bond.order});
        }
    }
    unwrap(molecule);
    // Has to follow unwrap, since before it any bond across a cell face could look too long.
    whole = bonds_are_nearest_images(molecule);
    // The mean is taken from the unwrapped positions; atoms still on opposite sides of the cell
    // would give a centre far from the molecule. A component has at least one atom, so the divisor
    // is not zero.
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const Atom& a : molecule.atoms) centre += a.position;
    centre /= static_cast<double>(molecule.atoms.size());
    MoleculeTemplate m;
    m.atoms = std::move(molecule.atoms);
    m.bonds = std::move(molecule.bonds);
    for (Atom& a : m.atoms) a.position -= centre;
    return m;
}

// The atom list ascends, so front and back are its lowest and highest atoms, counted from 1 in
// messages. Atoms 0 to 2 of a residue ETH read "ETH (atoms 1-3)". The range may also span atoms of
// other molecules.
std::string molecule_name(const zolt::System& system, const std::vector<std::size_t>& atoms) {
    const Atom& first = system.atoms[atoms.front()];
    if (!first.res_name.empty()) return fmt::format("{} (atoms {}-{})", first.res_name, atoms.front() + 1, atoms.back() + 1);
    return fmt::format("of atoms {}-{}", atoms.front() + 1, atoms.back() + 1);
}

// A model other than Spce gets the TIP3P files, the same fallback that water_table uses for the
// charges.
std::string water_file(WaterModel model) { return model == WaterModel::Spce ? "frcmod.spce" : "frcmod.tip3p"; }
std::string ion_file(WaterModel model) { return model == WaterModel::Spce ? "frcmod.ionsjc_spce" : "frcmod.ionsjc_tip3p"; }

// Atom 4 with element C and type c3 reads "5 (C c3)".
std::string atom_text(const zolt::System& system, std::size_t a) {
    return fmt::format("{} ({} {})", a + 1, system.atoms[a].element, system.atoms[a].atom_type);
}

}  // namespace

// Walks the molecules in order of their lowest atom. The first one with a given graph key is
// typed, from oligomer units when it is a chain that has them and otherwise whole; later ones with
// that key only copy the result.
void assign_gaff2(zolt::System& system, const Gaff2Options& options, const std::vector<Gaff2Oligomer>& oligomers,
                  const std::vector<MoleculeTemplate>& templates) {
    // Comes first because the bond ends are used as subscripts right after.
    check_bond_indices(system.bonds, system.atoms.size());
    std::vector<std::vector<std::size_t>> bonds_of(system.atoms.size());
    for (std::size_t b = 0; b < system.bonds.size(); ++b) {
        bonds_of[system.bonds[b].i].push_back(b);
        bonds_of[system.bonds[b].j].push_back(b);
    }
    std::map<std::string, const MoleculeTemplate*> template_of;
    // emplace keeps the first of several templates with the same key. The map holds pointers into
    // the caller's vector, which outlives this call.
    for (const MoleculeTemplate& t : templates) template_of.emplace(graph_key(t), &t);
    std::map<std::string, Gaff2Molecule> typed;
    // Parameter texts are gathered once per typing, not once per molecule, so a thousand equal
    // molecules add at most one text.
    std::vector<std::string> parameters;
    std::size_t ignored = 0;
    bool water = false, ions = false;
    // The typed oligomers, each typed when a chain first needs it.
    std::map<const Gaff2Oligomer*, Gaff2Units> units;
    // A chain atom takes the oligomer of its copy's monomer: same residue name, same monomer.
    const auto units_of = [&](const MoleculeTemplate& chain) {
        std::map<std::uint32_t, const Gaff2Units*> of_monomer;
        // An empty map means "type this molecule whole". It is returned for molecules that are not
        // chains and for chains of a single copy, which have no separate head and tail.
        if (chain_copies(chain) < 2) return of_monomer;
        for (const Atom& a : chain.atoms) {
            if (of_monomer.count(a.chain_site.monomer)) continue;
            const auto o = std::find_if(oligomers.begin(), oligomers.end(), [&](const Gaff2Oligomer& g) {
                return g.residue == a.res_name && g.monomer == a.chain_site.monomer;
            });
            // One monomer without an oligomer gives up the units for the entire chain, so a chain
            // never mixes unit types with types from a run on the whole molecule.
            if (o == oligomers.end()) return std::map<std::uint32_t, const Gaff2Units*>{};
            auto u = units.find(&*o);
            if (u == units.end()) {
                u = units.emplace(&*o, type_gaff2_units(*o, options)).first;
                if (!u->second.parameters.empty()) parameters.push_back(u->second.parameters);
                ignored += u->second.ignored_parameters;
            }
            // The pointer stays good while further oligomers are added, since std::map does not
            // move its elements on insertion.
            of_monomer[a.chain_site.monomer] = &u->second;
        }
        return of_monomer;
    };
    // Results go into a copy that replaces the system only at the very end, so an exception on the
    // way leaves the caller's system as it was.
    zolt::System result = system;
    for (const auto& atoms : components(system)) {
        bool whole = true;
        MoleculeTemplate molecule = extract(system, atoms, bonds_of, whole);
        const std::string key = graph_key(molecule);
        auto it = typed.find(key);
        if (it == typed.end()) {
            const auto chain_units = units_of(molecule);
            // A chain built from units takes its types through the chain sites and needs no
            // coordinates, so it may wrap into itself. Only molecules typed whole need a geometry
            // that is in one piece.
            if (chain_units.empty() && !whole) {
                // Typing must not see a molecule torn by the cell: take the template's coordinates.
                const auto t = template_of.find(key);
                if (t == template_of.end()) {
                    throw Error(fmt::format("GAFF2 typing of molecule {}: the molecule wraps through the periodic cell "
                                            "into itself, so it cannot be made whole, and no template of it is known; "
                                            "build it in a larger cell",
                                            molecule_name(system, atoms)));
                }
                // Equal keys mean equal atom count and order, so template atom k is molecule atom
                // k.
                for (std::size_t k = 0; k < molecule.atoms.size(); ++k) molecule.atoms[k].position = t->second->atoms[k].position;
            }
            Gaff2Molecule m = chain_units.empty() ? type_gaff2_molecule(molecule, molecule_name(system, atoms), options)
                                                  : chain_from_units(molecule, chain_units);
            if (!m.parameters.empty()) parameters.push_back(m.parameters);
            ignored += m.ignored_parameters;
            water = water || m.water;
            // The same condition by which type_gaff2_molecule treats a molecule as an ion, so the
            // ion file is loaded when ion types have been given out.
            ions = ions || (atoms.size() == 1 && molecule.atoms[0].formal_charge != 0.0f);
            it = typed.emplace(key, std::move(m)).first;
        }
        // k counts within the molecule and atoms[k] is that atom's index in the system.
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            result.atoms[atoms[k]].atom_type = it->second.types[k];
            result.atoms[atoms[k]].charge = it->second.charges[k];
        }
    }
    if (ignored > 0) {
        util::logger().warn("GAFF2: {} parameter entries that parmchk2 listed as missing are in gaff2.dat; gaff2.dat's own "
                            "parameters are used for them",
                            ignored);
    }
    if (water || ions) {
        const AmberTools tools = locate_ambertools();
        if (water) parameters.push_back(util::read_text_file((fs::path(tools.parameter_folder) / water_file(options.water)).string()));
        if (ions) parameters.push_back(util::read_text_file((fs::path(tools.parameter_folder) / ion_file(options.water)).string()));
    }
    result.force_field = "gaff2";
    result.force_field_parameters = std::move(parameters);
    system = std::move(result);
}

// Each text is compared with gaff2.dat itself, not with the set built so far, so only entries that
// gaff2.dat has are dropped from it. The texts are read in the order assign_gaff2 stored them,
// with the water and ion files last.
AmberParameterSet gaff2_parameters(const zolt::System& system) {
    const AmberParameterSet& base = gaff2_dat(locate_ambertools());
    AmberParameterSet set = base;
    for (std::size_t f = 0; f < system.force_field_parameters.size(); ++f) {
        const std::string source = fmt::format("parameter file {} of the system", f + 1);
        read_frcmod(frcmod_gaps(system.force_field_parameters[f], source, base).text, source, set);
    }
    return set;
}

// Every bond, angle and torsion must find parameters or the build stops with an error; a missing
// improper is simply left out.
ForceFieldModel gaff2_model(const zolt::System& system) {
    check_bond_indices(system.bonds, system.atoms.size());
    const AmberParameterSet set = gaff2_parameters(system);
    ForceFieldModel m;
    m.name = "GAFF2";
    const std::size_t n = system.atoms.size();
    const auto type = [&](std::size_t a) -> const std::string& { return system.atoms[a].atom_type; };

    // Types are numbered in order of first appearance, while type_of and charges get one entry per
    // atom, in atom order.
    std::map<std::string, std::size_t> type_index;
    for (std::size_t a = 0; a < n; ++a) {
        const auto [it, added] = type_index.try_emplace(type(a), m.atom_types.size());
        if (added) {
            const auto lj = set.lennard_jones.find(type(a));
            if (lj == set.lennard_jones.end()) {
                throw Error(fmt::format("GAFF2: atom {} has type '{}', which has no Lennard-Jones parameters",
                                        atom_text(system, a), type(a)));
            }
            const auto mass = set.masses.find(type(a));
            const std::uint32_t z = atomic_number_of(system.atoms[a].element);
            // Used only when the parameters give the type no mass; an element outside the table
            // then gets mass 0.
            const double element_mass = z >= 1 && z <= kLastElement ? element_row(z).mass : 0.0;
            // The parameters hold half the distance of the energy minimum, the model the distance
            // of zero energy: sigma = 2 r_min_half / 2^(1/6). A half distance of 1.908 gives 3.816
            // / 1.1225 = 3.400.
            m.atom_types.push_back({type(a), z, mass != set.masses.end() ? mass->second : element_mass,
                                    2.0 * lj->second.r_min_half / std::pow(2.0, 1.0 / 6.0), lj->second.epsilon});
        }
        m.type_of.push_back(it->second);
        m.charges.push_back(system.atoms[a].charge);
    }

    std::vector<std::vector<std::size_t>> nb(n);
    for (const Bond& b : system.bonds) {
        nb[b.i].push_back(b.j);
        nb[b.j].push_back(b.i);
    }
    // Water: an OW with exactly two HW neighbours.
    std::vector<char> in_water(n, 0);
    for (std::size_t a = 0; a < n; ++a) {
        if (type(a) != "OW" || nb[a].size() != 2 || type(nb[a][0]) != "HW" || type(nb[a][1]) != "HW") continue;
        in_water[a] = in_water[nb[a][0]] = in_water[nb[a][1]] = 1;
        // Oxygen goes first; the H-H bonds added below rely on entries 1 and 2 being the
        // hydrogens.
        m.rigid_molecules.push_back({a, nb[a][0], nb[a][1]});
    }
    const auto missing = [&](const char* what, const std::vector<std::size_t>& atoms) {
        std::string atoms_text, types_text;
        for (std::size_t a : atoms) {
            atoms_text += (atoms_text.empty() ? "" : ", ") + atom_text(system, a);
            types_text += (types_text.empty() ? "" : "-") + type(a);
        }
        return Error(fmt::format("GAFF2 has no {} parameters for {} (atoms {})", what, types_text, atoms_text));
    };

    for (const Bond& b : system.bonds) {
        const AmberBond* p = set.bond(type(b.i), type(b.j));
        if (p == nullptr) throw missing("bond", {b.i, b.j});
        m.bonds.push_back({{b.i, b.j}, p->k, p->r0});
    }
    // The H-H distance stands in for the water angle, which the angle loop skips. These bonds go
    // only into the model, so the neighbour lists do not see them and no angles or torsions arise
    // from them.
    for (const auto& w : m.rigid_molecules) {
        const AmberBond* p = set.bond(type(w[1]), type(w[2]));
        if (p == nullptr) throw missing("bond", {w[1], w[2]});
        m.bonds.push_back({{w[1], w[2]}, p->k, p->r0});
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (in_water[j]) continue;
        // Each pair of neighbours is taken once, so an atom with four neighbours is the centre of
        // six angles. Writing p + 1 < size rather than p < size - 1 keeps an atom without
        // neighbours from wrapping the unsigned count.
        for (std::size_t p = 0; p + 1 < nb[j].size(); ++p) {
            for (std::size_t q = p + 1; q < nb[j].size(); ++q) {
                const std::size_t i = nb[j][p], k = nb[j][q];
                const AmberAngle* a = set.angle(type(i), type(j), type(k));
                if (a == nullptr) throw missing("angle", {i, j, k});
                m.harmonic_angles.push_back({{i, j, k}, a->k, a->theta0});
            }
        }
    }
    // Each bond serves once as the middle bond, so a torsion is not also listed in reverse. The
    // C-C bond of ethane gives 3 x 3 = 9 torsions.
    for (const Bond& b : system.bonds) {
        const std::size_t j = b.i, k = b.j;
        for (std::size_t i : nb[j]) {
            if (i == k) continue;
            for (std::size_t l : nb[k]) {
                // l == i happens in a three-membered ring, where both ends of the path would be
                // the same atom.
                if (l == j || l == i) continue;
                const auto* series = set.torsion({type(i), type(j), type(k), type(l)});
                if (series == nullptr) throw missing("torsion", {i, j, k, l});
                m.torsions.push_back({{i, j, k, l}, *series});
            }
        }
    }
    for (std::size_t c = 0; c < n; ++c) {
        if (nb[c].size() != 3) continue;
        // In index order, so that atoms the parameters do not tell apart come in index order.
        std::array<std::size_t, 3> outer{nb[c][0], nb[c][1], nb[c][2]};
        std::sort(outer.begin(), outer.end());
        const auto match = set.improper({type(outer[0]), type(outer[1]), type(outer[2])}, type(c));
        if (!match) continue;  // impropers exist only where the parameters name them
        const auto& o = match->outer_order;
        // outer_order permutes the sorted neighbours, and the central atom goes third. With
        // neighbours 2, 5, 7 and order 1, 0, 2 the improper is 5, 2, c, 7.
        m.impropers.push_back({{outer[o[0]], outer[o[1]], c, outer[o[2]]}, match->cosine});
    }
    m.pairs = PairRules{MixingRule::LorentzBerthelot, 0.0, 0.5, 0.0, 1.0 / 1.2};
    return m;
}

}  // namespace zolt::forcefield
