/*
 * Groups atoms by molecule and rebuilds molecules that periodic boundaries have cut.
 * split_by_molecule lists the members of each molecule the selection touches, in flat arrays where
 * molecule k owns entries start[k] to start[k + 1] - 1. member_weights and whole_molecule work on
 * that layout, giving weights per entry and the positions of one molecule in one frame.
 */
#include "zolt/analysis/molecule_groups.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"

namespace zolt::analysis {

// Unselected atoms of a touched molecule are kept too, marked in `selected`, because
// whole_molecule steps from member to member. The indices in group are used unchecked, so the
// caller verifies them first, as end_to_end_partial does.
MoleculeGroups split_by_molecule(const Trajectory& t, const Selection& group, std::string_view analysis) {
    if (t.atoms.size() != t.n_atoms) {
        throw Error(fmt::format("The trajectory has {} atom records for {} atoms", t.atoms.size(), t.n_atoms));
    }
    if (!t.has_molecules()) {
        throw Error(fmt::format("The {} needs molecule ids (a \"mol\" column in a LAMMPS dump, residue numbers in a "
                                ".gro file, or a topology)",
                                analysis));
    }
    std::vector<char> chosen(t.n_atoms, 0);
    std::vector<std::uint64_t> ids;
    for (std::uint64_t i : group) {
        if (t.atoms[i].molecule == 0) throw Error(fmt::format("Atom index {} of the selection belongs to no molecule", i));
        chosen[i] = 1;
        ids.push_back(t.atoms[i].molecule);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The extra last slot collects atoms of molecules the selection does not touch.
    std::vector<std::size_t> count(ids.size() + 1, 0);
    const auto slot = [&](std::uint64_t i) {
        const auto it = std::lower_bound(ids.begin(), ids.end(), t.atoms[i].molecule);
        return it != ids.end() && *it == t.atoms[i].molecule ? static_cast<std::size_t>(it - ids.begin()) : ids.size();
    };
    std::vector<std::size_t> slot_of(t.n_atoms);
    for (std::uint64_t i = 0; i < t.n_atoms; ++i) ++count[(slot_of[i] = slot(i))];
    MoleculeGroups m;
    m.ids = std::move(ids);
    m.start.assign(m.ids.size() + 1, 0);
    // Running totals: counts 3 and 2 give starts 0, 3, 5.
    for (std::size_t k = 0; k < m.ids.size(); ++k) m.start[k + 1] = m.start[k] + count[k];
    m.atoms.resize(m.start.back());
    m.selected.resize(m.start.back());
    std::vector<std::size_t> next(m.start.begin(), m.start.end() - 1);
    // Going through the atoms in ascending order leaves each molecule's members in index order, on
    // which the choice of first and last atom relies.
    for (std::uint64_t i = 0; i < t.n_atoms; ++i) {
        if (slot_of[i] == m.ids.size()) continue;
        const std::size_t at = next[slot_of[i]]++;
        m.atoms[at] = i;
        m.selected[at] = chosen[i];
    }
    return m;
}

double atom_mass(const AtomInfo& atom) { return atom.mass > 0.0 ? atom.mass : atomic_mass_of(atom.element); }

// Weights are all masses or all ones: selected masses 12, unknown and 16 become 1, 1, 1, as mixing
// the two would distort an average. Unselected members weigh 0 either way.
std::vector<double> member_weights(const Trajectory& t, const MoleculeGroups& m, bool& mass_weighted) {
    std::vector<double> weights(m.atoms.size(), 0.0);
    mass_weighted = true;
    for (std::size_t e = 0; e < m.atoms.size(); ++e) {
        if (!m.selected[e]) continue;
        weights[e] = atom_mass(t.atoms[m.atoms[e]]);
        if (!(weights[e] > 0.0)) mass_weighted = false;
    }
    if (!mass_weighted) {
        for (std::size_t e = 0; e < m.atoms.size(); ++e) weights[e] = m.selected[e] ? 1.0 : 0.0;
    }
    return weights;
}

UnitCell frame_cell(const Trajectory& t, std::size_t f) { return UnitCell::new_triclinic(t.cell(f)); }

// Replaces out, with entry 0 for member start[k]. For wrapped positions, in a cubic box of 10 with
// neighbours stored at x = 9.8 and 0.3, the step is +0.5 and the second atom is placed at 10.3.
// This needs consecutive members to be less than half a cell apart. With other continuity than
// wrapped or image flags, positions are taken as stored.
void whole_molecule(const Trajectory& t, const MoleculeGroups& m, std::size_t k, std::size_t f, const UnitCell& cell,
                    std::vector<Eigen::Vector3d>& out) {
    const double* pos = t.frame_positions(f);
    const auto at = [&](std::uint64_t i) { return Eigen::Vector3d(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]); };
    out.clear();
    for (std::size_t e = m.start[k]; e < m.start[k + 1]; ++e) {
        const std::uint64_t i = m.atoms[e];
        Eigen::Vector3d x = at(i);
        if (t.continuity == Continuity::image_flags) {
            const std::int32_t* n = t.frame_images(f) + 3 * i;
            x += cell.matrix * Eigen::Vector3d(n[0], n[1], n[2]);
        } else if (t.continuity == Continuity::wrapped && e > m.start[k]) {
            // The image of this atom nearest the one before it in the molecule.
            x = out.back() + cell.distance_vector(x, at(m.atoms[e - 1]));
        }
        out.push_back(x);
    }
}

}  // namespace zolt::analysis
