/*
 * Computes how widely each molecule spreads around its centre, per frame and averaged over the
 * molecules. Inputs are checked and the group is split into molecules once; the frames then run in
 * parallel, each rebuilding its molecules as whole before measuring them. Results are sized
 * beforehand, so each frame writes only its own elements and needs no lock.
 */
#include "zolt/analysis/radius_of_gyration.hpp"

#include <algorithm>
#include <cmath>

#include "zolt/analysis/molecule_groups.hpp"
#include "zolt/util/parallel_loops.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/number_checks.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::analysis {

RgResult compute_rg(const Trajectory& trajectory, const Selection& group, double dt,
                         util::ProgressMeter* progress) {
    util::positive_finite(dt, "The time step dt");
    check_trajectory_shape(trajectory);
    check_trajectory_numbers(trajectory);
    check_selection_bounds(group, trajectory.n_atoms);
    const MoleculeGroups mol = split_by_molecule(trajectory, group, "radius of gyration");
    RgResult result;
    const std::vector<double> weights = member_weights(trajectory, mol, result.mass_weighted);
    const std::size_t frames = trajectory.n_frames, n_mol = mol.ids.size();
    result.molecules = mol.ids;
    result.per_molecule.assign(frames * n_mol, 0.0);
    result.time.resize(frames);
    result.rg.assign(frames, 0.0);
    result.rg2.assign(frames, 0.0);
    if (progress) progress->set_total(frames);

    util::parallel_each(frames, [&](std::size_t f) {
        const UnitCell unit_cell = frame_cell(trajectory, f);
        std::vector<Eigen::Vector3d> r;
        double sum_rg = 0.0, sum_rg2 = 0.0;
        for (std::size_t k = 0; k < n_mol; ++k) {
            const std::size_t first = mol.start[k];
            // The buffer r is reused from molecule to molecule within a frame. Its entry e belongs
            // to member first + e, which is how the weights below are matched to positions.
            whole_molecule(trajectory, mol, k, f, unit_cell, r);
            double total = 0.0;
            Eigen::Vector3d centre = Eigen::Vector3d::Zero();
            for (std::size_t e = 0; e < r.size(); ++e) {
                centre += weights[first + e] * r[e];
                total += weights[first + e];
            }
            centre /= total;
            double spread = 0.0;
            for (std::size_t e = 0; e < r.size(); ++e) spread += weights[first + e] * (r[e] - centre).squaredNorm();
            // Two equally weighted atoms 2 Å apart have spread 1 + 1 over a total of 2, so Rg² is
            // 1 Å².
            const double rg2 = spread / total;
            result.per_molecule[f * n_mol + k] = std::sqrt(rg2);
            // The mean of Rg and the mean of Rg² are summed separately, as one does not follow
            // from the other: values 1 and 3 give means 2 and 5, not 2 and 4.
            sum_rg += std::sqrt(rg2);
            sum_rg2 += rg2;
        }
        // Using the source index keeps times right when frames were skipped: index 20 with dt 0.5
        // is time 10, wherever the frame sits in the trajectory.
        result.time[f] = static_cast<double>(trajectory.frame_index[f]) * dt;
        result.rg[f] = n_mol > 0 ? sum_rg / static_cast<double>(n_mol) : 0.0;
        result.rg2[f] = n_mol > 0 ? sum_rg2 / static_cast<double>(n_mol) : 0.0;
        util::check_interrupt();
        if (progress) progress->advance();
    });
    return result;
}

}  // namespace zolt::analysis
