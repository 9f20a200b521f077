#pragma once
#include <cstddef>
#include <vector>

#include "zolt/analysis/msd_sums.hpp"
#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

// Mean squared displacement per lag 0..L (Å²), with its x, y, z parts; time = lag * dt.
struct MsdResult {
    std::vector<double> time;
    std::vector<double> msd;
    std::vector<double> msd_x, msd_y, msd_z;
};

// How the sums over time origins are formed. Both give the same values to rounding:
// `direct` sums every origin of every lag (n F L work); `fourier` splits the squared
// displacement into a sum of squares and a position autocorrelation taken with FFTs
// (n F log F work); `automatic` picks the cheaper one for the trajectory's size.
enum class MsdMethod { automatic, direct, fourier };

// Continuous coordinates of the group: F rows of 3n values (x, y, z of each group entry),
// made as the trajectory's continuity says. Image flags: x + H n, exact for any cell.
// Unwrapped coordinates: as they are. Wrapped coordinates, by the jump rule: a coordinate that
// differs from the previous frame's continuous value by more than half the previous frame's
// box diagonal is moved by whole box lengths to the image nearest that value (input that is
// already continuous, with steps below half a box, passes through unchanged).
std::vector<double> continuous_coordinates(const Trajectory& trajectory, const Selection& group);

// The jump rule in place over F rows of `width` values (x, y, z triples): each value is moved by
// whole box lengths (the previous frame's box diagonal) to the image nearest the previous row's.
void follow_jumps(std::vector<double>& u, std::size_t width, const Trajectory& trajectory);

// The last lag of a trajectory of `frames` frames (at least 1) for a max_lag (0: every lag).
std::size_t last_lag_of(std::size_t max_lag, std::size_t frames);

// finish_msd of msd_partial: averages over all time origins and group entries (repetitions weigh twice). max_lag 0, or one
// beyond the last frame, means every lag. Lags (direct) or blocks of atoms (fourier) run in
// parallel on the process-wide pool and are combined in a fixed order. Throws zolt::Error for a
// trajectory without frames, a group index not smaller than the atom count, or arrays whose
// sizes do not match their shape.
MsdResult compute_msd(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                           double dt, util::ProgressMeter* progress = nullptr,
                           MsdMethod method = MsdMethod::automatic);

// What a block of group entries contributes to the MSD: sums over all origins per axis and lag,
// which add over blocks of the same frames.
struct MsdPartial {
    DisplacementSums sums;      // sums[c][a], lags 0 .. last
    std::uint64_t entries = 0;  // group entries summed
    std::uint64_t frames = 0;
};

// The sums of every entry of `group` (see compute_msd for max_lag, the method and errors).
MsdPartial msd_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                       util::ProgressMeter* progress = nullptr, MsdMethod method = MsdMethod::automatic);

// The sums of n continuous coordinate triples U (F rows of 3n values) for lags 0 .. last_lag.
MsdPartial msd_partial_of(const std::vector<double>& u, std::size_t frames, std::size_t n, std::size_t last_lag,
                          util::ProgressMeter* progress = nullptr, MsdMethod method = MsdMethod::automatic);

// Adds `part` to `total`; a total without entries takes `part` as it is. Throws zolt::Error when
// the frame counts or lags differ, and when either does not fit its own shape (the same lags on
// the three axes, no more lags than frames: check_partial_shape).
void merge_msd(MsdPartial& total, const MsdPartial& part);

// The MSD from merged sums: each sum over n entries and F - a origins; time = lag * dt. Throws
// zolt::Error for a dt that is not a positive finite number, for sums without frames or entries,
// and for sums that do not fit their shape, as merge_msd says.
MsdResult finish_msd(const MsdPartial& partial, double dt);

// The method `automatic` uses for n group entries, F frames and lags up to L.
MsdMethod choose_msd_method(std::size_t n, std::size_t frames, std::size_t last_lag);

}  // namespace zolt::analysis
