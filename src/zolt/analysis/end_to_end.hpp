#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

// What the end-to-end vectors of a block of molecules contribute over all frames: blocks of the
// same frames add (merge_end_to_end). R of a molecule is its last selected atom minus its first
// (in index order, the molecule made whole by whole_molecule): select the backbone, or only
// the two chain ends.
struct EndToEndPartial {
    std::vector<std::uint64_t> frame_index;  // frames in the source, for the time axis
    std::vector<double> frame_r2;            // per frame Σ |R|² over the molecules (Å²)
    std::vector<double> acf_sums;            // per lag a: Σ_t Σ_m R(t)·R(t+a)
    std::vector<std::uint64_t> counts;       // histogram of |R| over all frames and molecules
    std::uint64_t beyond = 0;                // samples with |R| >= r_max
    double r_max = 0.0;
    std::uint64_t molecules = 0;
};

// r_max 0 takes the length of the first frame's cell diagonal |a + b + c|. The molecules
// first .. last - 1 (in ascending id; past the end: none) are taken, for tasks that split them.
// Throws zolt::Error as split_by_molecule does, for a molecule with fewer than two selected
// atoms, for a trajectory without frames, and for a negative or non-finite r_max.
EndToEndPartial end_to_end_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                                   double r_max, std::size_t n_bins, std::size_t first = 0,
                                   std::size_t last = ~std::size_t{0}, util::ProgressMeter* progress = nullptr);

// Adds `part` to `total`; a total without molecules takes `part`. Throws zolt::Error when the
// frames, lags, bins or r_max differ, and when either does not fit its own shape (an r² sum per
// frame of frame_index, no more lags than frames: check_partial_shape).
void merge_end_to_end(EndToEndPartial& total, const EndToEndPartial& part);

struct EndToEndResult {
    std::vector<double> time;      // frame index × dt
    std::vector<double> r2;        // per frame ⟨R²⟩ over the molecules (Å²)
    std::vector<double> lag_time;  // lag × dt
    std::vector<double> acf;       // ⟨R(t)·R(t+a)⟩ / ⟨R²⟩, averaged over origins and molecules
    std::vector<double> r;         // bin centres of the distribution (Å)
    std::vector<double> p;         // P(|R|) per Å: counts / (samples × bin width)
    double mean_r2 = 0.0;          // ⟨R²⟩ over all frames and molecules
};

// Throws zolt::Error for a partial that does not fit its shape, as merge_end_to_end does.
EndToEndResult finish_end_to_end(const EndToEndPartial& partial, double dt);

EndToEndResult compute_end_to_end(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                                  double dt, double r_max = 0.0, std::size_t n_bins = 100,
                                  util::ProgressMeter* progress = nullptr);

}  // namespace zolt::analysis
