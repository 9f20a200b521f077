#include "zolt/analysis/radius_of_gyration.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>
#include <fmt/format.h>

#include "zolt/model/elements.hpp"
#include "zolt/util/parallel_loops.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/number_checks.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::analysis {
namespace {

// The molecules that hold selected atoms, in ascending id, each with all its atoms in ascending
// index (the jump rule walks them all) and which of them are selected.
struct Molecules {
    std::vector<std::uint64_t> ids;
    std::vector<std::size_t> start;  // members of molecule k: atoms[start[k] .. start[k + 1])
    std::vector<std::uint64_t> atoms;
    std::vector<char> selected;      // per member
};

Molecules split_by_molecule(const Trajectory& t, const Selection& group) {
    if (t.atoms.size() != t.n_atoms) {
        throw Error(fmt::format("The trajectory has {} atom records for {} atoms", t.atoms.size(), t.n_atoms));
    }
    if (!t.has_molecules()) {
        throw Error("The radius of gyration needs molecule ids (a \"mol\" column in a LAMMPS dump, residue "
                    "numbers in a .gro file)");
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
    std::vector<std::size_t> count(ids.size() + 1, 0);
    const auto slot = [&](std::uint64_t i) {
        const auto it = std::lower_bound(ids.begin(), ids.end(), t.atoms[i].molecule);
        return it != ids.end() && *it == t.atoms[i].molecule ? static_cast<std::size_t>(it - ids.begin()) : ids.size();
    };
    std::vector<std::size_t> slot_of(t.n_atoms);
    for (std::uint64_t i = 0; i < t.n_atoms; ++i) ++count[(slot_of[i] = slot(i))];
    Molecules m;
    m.ids = std::move(ids);
    m.start.assign(m.ids.size() + 1, 0);
    for (std::size_t k = 0; k < m.ids.size(); ++k) m.start[k + 1] = m.start[k] + count[k];
    m.atoms.resize(m.start.back());
    m.selected.resize(m.start.back());
    std::vector<std::size_t> next(m.start.begin(), m.start.end() - 1);
    for (std::uint64_t i = 0; i < t.n_atoms; ++i) {
        if (slot_of[i] == m.ids.size()) continue;
        const std::size_t at = next[slot_of[i]]++;
        m.atoms[at] = i;
        m.selected[at] = chosen[i];
    }
    return m;
}

// Weights of the members: 0 for atoms not selected; atomic masses of the selected ones when
// every element is in the table, else 1. `mass_weighted` tells which.
std::vector<double> weights_of(const Trajectory& t, const Molecules& m, bool& mass_weighted) {
    std::vector<double> weights(m.atoms.size(), 0.0);
    mass_weighted = true;
    for (std::size_t e = 0; e < m.atoms.size(); ++e) {
        if (!m.selected[e]) continue;
        weights[e] = atomic_mass_of(t.atoms[m.atoms[e]].element);
        if (!(weights[e] > 0.0)) mass_weighted = false;
    }
    if (!mass_weighted) {
        for (std::size_t e = 0; e < m.atoms.size(); ++e) weights[e] = m.selected[e] ? 1.0 : 0.0;
    }
    return weights;
}

}  // namespace

RgResult compute_rg(const Trajectory& trajectory, const Selection& group, double dt,
                         util::ProgressMeter* progress) {
    util::positive_finite(dt, "The time step dt");
    check_trajectory_shape(trajectory);
    check_trajectory_numbers(trajectory);
    check_selection_bounds(group, trajectory.n_atoms);
    const Molecules mol = split_by_molecule(trajectory, group);
    RgResult result;
    const std::vector<double> weights = weights_of(trajectory, mol, result.mass_weighted);
    const std::size_t frames = trajectory.n_frames, n_mol = mol.ids.size();
    result.molecules = mol.ids;
    result.per_molecule.assign(frames * n_mol, 0.0);
    result.time.resize(frames);
    result.rg.assign(frames, 0.0);
    result.rg2.assign(frames, 0.0);
    if (progress) progress->set_total(frames);

    util::parallel_each(frames, [&](std::size_t f) {
        const double* pos = trajectory.frame_positions(f);
        const Eigen::Matrix3d cell = trajectory.cell(f);
        const UnitCell unit_cell{UnitCell::Kind::Triclinic, cell, cell.inverse()};
        const auto at = [&](std::uint64_t i) { return Eigen::Vector3d(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]); };
        std::vector<Eigen::Vector3d> r;
        double sum_rg = 0.0, sum_rg2 = 0.0;
        for (std::size_t k = 0; k < n_mol; ++k) {
            const std::size_t first = mol.start[k], last = mol.start[k + 1];
            r.clear();
            for (std::size_t e = first; e < last; ++e) {
                const std::uint64_t i = mol.atoms[e];
                Eigen::Vector3d x = at(i);
                if (trajectory.continuity == Continuity::image_flags) {
                    const std::int32_t* n = trajectory.frame_images(f) + 3 * i;
                    x += cell * Eigen::Vector3d(n[0], n[1], n[2]);
                } else if (trajectory.continuity == Continuity::wrapped && e > first) {
                    // The image of this atom nearest the one before it in the molecule.
                    x = r.back() + unit_cell.distance_vector(x, at(mol.atoms[e - 1]));
                }
                r.push_back(x);
            }
            double total = 0.0;
            Eigen::Vector3d centre = Eigen::Vector3d::Zero();
            for (std::size_t e = 0; e < r.size(); ++e) {
                centre += weights[first + e] * r[e];
                total += weights[first + e];
            }
            centre /= total;
            double spread = 0.0;
            for (std::size_t e = 0; e < r.size(); ++e) spread += weights[first + e] * (r[e] - centre).squaredNorm();
            const double rg2 = spread / total;
            result.per_molecule[f * n_mol + k] = std::sqrt(rg2);
            sum_rg += std::sqrt(rg2);
            sum_rg2 += rg2;
        }
        result.time[f] = static_cast<double>(trajectory.frame_index[f]) * dt;
        result.rg[f] = n_mol > 0 ? sum_rg / static_cast<double>(n_mol) : 0.0;
        result.rg2[f] = n_mol > 0 ? sum_rg2 / static_cast<double>(n_mol) : 0.0;
        util::check_interrupt();
        if (progress) progress->advance();
    });
    return result;
}

}  // namespace zolt::analysis
