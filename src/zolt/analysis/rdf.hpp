#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/io/lammps_dump.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

struct RdfResult {
    std::vector<double> r;    // bin centres, Å
    std::vector<double> g_r;  // g(r) per bin
};

// Pair-distance histogram of groups A and B summed over all frames (see FramePairSearch).
// Frames, and A atoms within a frame, run in parallel on the process-wide pool, each task
// counting into its own integer histogram, so the sum does not depend on scheduling.
// Throws zolt::Error for an r_max that is not positive and finite, for a group index not
// smaller than the atom count, and for arrays whose sizes do not match their shape.
std::vector<std::uint64_t> rdf_histogram(const io::TrajectoryArrays& trajectory, const Selection& a,
                                         const Selection& b, double r_max, std::size_t n_bins,
                                         util::ProgressMeter* progress = nullptr);

// g(r) from a summed histogram: count_i / (4π/3 (r_hi³ - r_lo³) ρ |A| F) with ρ = |B| / V and V
// the mean |det| of the frames' cells; 0 where that expectation is not positive (no frames,
// empty groups). r holds the bin centres.
RdfResult normalise_rdf(const std::vector<std::uint64_t>& histogram, const io::TrajectoryArrays& trajectory,
                        std::size_t size_a, std::size_t size_b, double r_max);

// The radial distribution function between groups A and B over all frames.
RdfResult compute_rdf_core(const io::TrajectoryArrays& trajectory, const Selection& a, const Selection& b,
                           double r_max, std::size_t n_bins, util::ProgressMeter* progress = nullptr);

// Throws zolt::Error unless positions and boxes hold exactly the (frames, atoms, 3) and
// (frames, 3, 3) values their shape announces.
void check_trajectory_shape(const io::TrajectoryArrays& trajectory);

}  // namespace zolt::analysis
