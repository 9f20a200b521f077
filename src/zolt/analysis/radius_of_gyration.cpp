#include "zolt/analysis/radius_of_gyration.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>
#include <fmt/format.h>

#include "zolt/analysis/rdf.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/model/pool_loops.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/progress.hpp"

namespace zolt::analysis {
namespace {

// Atoms of each molecule, molecules in ascending id, atoms in ascending index.
struct Molecules {
    std::vector<std::uint64_t> ids;
    std::vector<std::size_t> start;  // atoms of molecule k: atoms[start[k] .. start[k + 1])
    std::vector<std::uint64_t> atoms;
};

Molecules split_by_molecule(const Trajectory& t, Selection group) {
    if (t.atoms.size() != t.n_atoms) {
        throw Error(fmt::format("The trajectory has {} atom records for {} atoms", t.atoms.size(), t.n_atoms));
    }
    if (!t.has_molecules()) {
        throw Error("The radius of gyration needs molecule ids (a \"mol\" column in a LAMMPS dump, residue "
                    "numbers in a .gro file)");
    }
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
    for (std::uint64_t i : group) {
        if (t.atoms[i].molecule == 0) throw Error(fmt::format("Atom index {} of the selection belongs to no molecule", i));
    }
    std::stable_sort(group.begin(), group.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return t.atoms[a].molecule < t.atoms[b].molecule; });
    Molecules m;
    m.atoms = std::move(group);
    for (std::size_t k = 0; k < m.atoms.size(); ++k) {
        const std::uint64_t id = t.atoms[m.atoms[k]].molecule;
        if (m.ids.empty() || m.ids.back() != id) {
            m.ids.push_back(id);
            m.start.push_back(k);
        }
    }
    m.start.push_back(m.atoms.size());
    return m;
}

// Atomic masses of the group, or empty when some element is not in the table.
std::vector<double> masses_of(const Trajectory& t, const std::vector<std::uint64_t>& atoms) {
    std::vector<double> masses;
    masses.reserve(atoms.size());
    for (std::uint64_t i : atoms) {
        const double mass = atomic_mass_of(t.atoms[i].element);
        if (!(mass > 0.0)) return {};
        masses.push_back(mass);
    }
    return masses;
}

}  // namespace

RgResult compute_rg_core(const Trajectory& trajectory, const Selection& group, double dt,
                         util::ProgressMeter* progress) {
    check_trajectory_shape(trajectory);
    check_selection_bounds(group, trajectory.n_atoms);
    const Molecules mol = split_by_molecule(trajectory, group);
    const std::vector<double> masses = masses_of(trajectory, mol.atoms);
    const std::size_t frames = trajectory.n_frames, n_mol = mol.ids.size();

    RgResult result;
    result.molecules = mol.ids;
    result.mass_weighted = !masses.empty();
    result.per_molecule.assign(frames * n_mol, 0.0);
    result.time.resize(frames);
    result.rg.assign(frames, 0.0);
    result.rg2.assign(frames, 0.0);
    if (progress) progress->set_total(frames);

    parallel_each(frames, [&](std::size_t f) {
        const double* pos = trajectory.frame_positions(f);
        const Eigen::Matrix3d cell = trajectory.cell(f);
        const Eigen::Matrix3d inverse = cell.inverse();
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
                    Eigen::Vector3d s = inverse * (x - at(mol.atoms[e - 1]));
                    for (int c = 0; c < 3; ++c) s[c] -= std::round(s[c]);
                    x = r.back() + cell * s;
                }
                r.push_back(x);
            }
            double total = 0.0;
            Eigen::Vector3d centre = Eigen::Vector3d::Zero();
            for (std::size_t e = 0; e < r.size(); ++e) {
                const double w = masses.empty() ? 1.0 : masses[first + e];
                centre += w * r[e];
                total += w;
            }
            centre /= total;
            double spread = 0.0;
            for (std::size_t e = 0; e < r.size(); ++e) {
                spread += (masses.empty() ? 1.0 : masses[first + e]) * (r[e] - centre).squaredNorm();
            }
            const double rg2 = spread / total;
            result.per_molecule[f * n_mol + k] = std::sqrt(rg2);
            sum_rg += std::sqrt(rg2);
            sum_rg2 += rg2;
        }
        result.time[f] = static_cast<double>(trajectory.frame_index[f]) * dt;
        result.rg[f] = n_mol > 0 ? sum_rg / static_cast<double>(n_mol) : 0.0;
        result.rg2[f] = n_mol > 0 ? sum_rg2 / static_cast<double>(n_mol) : 0.0;
        if (progress) progress->advance();
    });
    return result;
}

}  // namespace zolt::analysis
