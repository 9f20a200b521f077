/*
 * Reduces the selected atoms of each molecule to one weighted centre per frame, then hands those
 * centres to the sums and averaging that single atoms use. The grouping and the weights are made
 * once, and each frame then fills its own row of a shared array. The centres must be continuous in
 * time before they are summed.
 */
#include "zolt/analysis/molecule_msd.hpp"

#include <algorithm>

#include "zolt/analysis/molecule_groups.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/parallel_loops.hpp"

namespace zolt::analysis {

std::vector<double> molecule_centres(const Trajectory& trajectory, const Selection& group, std::size_t first,
                                     std::size_t last) {
    check_trajectory_shape(trajectory);
    check_selection_bounds(group, trajectory.n_atoms);
    const MoleculeGroups mol = split_by_molecule(trajectory, group, "centre-of-mass MSD");
    bool mass_weighted = false;
    const std::vector<double> weights = member_weights(trajectory, mol, mass_weighted);
    // The default last becomes the molecule count, and a first beyond it gives m = 0 and an empty
    // array.
    last = std::min(last, mol.size());
    first = std::min(first, last);
    const std::size_t m = last - first, width = 3 * m, frames = trajectory.n_frames;
    std::vector<double> u(frames * width);
    // Each frame writes its own row of u, so the tasks need no lock.
    util::parallel_each(frames, [&](std::size_t f) {
        const UnitCell cell = frame_cell(trajectory, f);
        std::vector<Eigen::Vector3d> r;
        for (std::size_t k = first; k < last; ++k) {
            whole_molecule(trajectory, mol, k, f, cell, r);
            Eigen::Vector3d centre = Eigen::Vector3d::Zero();
            double total = 0.0;
            for (std::size_t e = 0; e < r.size(); ++e) {
                centre += weights[mol.start[k] + e] * r[e];
                total += weights[mol.start[k] + e];
            }
            centre /= total;
            std::copy_n(centre.data(), 3, u.data() + f * width + 3 * (k - first));
        }
    });
    // Runs after the parallel loop because each row is corrected against the finished row before
    // it.
    if (trajectory.continuity == Continuity::wrapped) follow_jumps(u, width, trajectory);
    return u;
}

MsdPartial molecule_msd_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                                std::size_t first, std::size_t last, util::ProgressMeter* progress, MsdMethod method) {
    if (trajectory.n_frames == 0) throw Error("The MSD needs at least one frame");
    const std::vector<double> u = molecule_centres(trajectory, group, first, last);
    // The molecule count comes back from the array size: 120 values over 10 frames are 4
    // molecules.
    const std::size_t frames = trajectory.n_frames, m = frames == 0 ? 0 : u.size() / (3 * frames);
    return msd_partial_of(u, frames, m, last_lag_of(max_lag, frames), progress, method);
}

MsdResult compute_molecule_msd(const Trajectory& trajectory, const Selection& group, std::size_t max_lag, double dt,
                               util::ProgressMeter* progress, MsdMethod method) {
    return finish_msd(molecule_msd_partial(trajectory, group, max_lag, 0, ~std::size_t{0}, progress, method), dt);
}

}  // namespace zolt::analysis
