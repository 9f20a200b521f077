#pragma once
#include <cstddef>
#include <vector>

#include "zolt/analysis/msd.hpp"

namespace zolt::analysis {

// Centres of mass of the group's molecules (split_by_molecule, each made whole by
// whole_molecule, weighted by member_weights over the selected atoms), continuous over time: F
// rows of 3M values for the M molecules in ascending id. With wrapped coordinates and no image
// flags the centres follow the jump rule from frame to frame. `first`/`last` pick molecules
// first .. last - 1 of that order (past the end: none), for tasks that split the molecules.
std::vector<double> molecule_centres(const Trajectory& trajectory, const Selection& group, std::size_t first = 0,
                                     std::size_t last = ~std::size_t{0});

// The MSD sums of the molecules' centres of mass (g3): an MsdPartial whose entries are
// molecules, merged and finished as the atoms' (merge_msd, finish_msd). Throws zolt::Error as
// split_by_molecule and msd_partial do.
MsdPartial molecule_msd_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                                std::size_t first = 0, std::size_t last = ~std::size_t{0},
                                util::ProgressMeter* progress = nullptr, MsdMethod method = MsdMethod::automatic);

MsdResult compute_molecule_msd(const Trajectory& trajectory, const Selection& group, std::size_t max_lag, double dt,
                               util::ProgressMeter* progress = nullptr, MsdMethod method = MsdMethod::automatic);

}  // namespace zolt::analysis
