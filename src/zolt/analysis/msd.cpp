/*
 * Computes the mean squared displacement in two stages, so that the work can be split over blocks
 * of group entries. The first stage makes the coordinates continuous and forms raw sums per axis
 * and lag; the second divides them by the number of samples. Between the two, partial sums of the
 * same frames can be added in place. Division comes last because sums add up over blocks while
 * averages would need weights.
 */
#include "zolt/analysis/msd.hpp"

#include <cmath>

#include <fmt/format.h>

#include "zolt/analysis/partial_shape.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/number_checks.hpp"
#include "zolt/util/progress.hpp"

namespace zolt::analysis {
namespace {

// Cost of one complex butterfly of the transform in units of one origin term of the direct sums,
// measured with bench/analysis_bench (BM_MsdDirect against BM_MsdFourier, 2,000 atoms, all lags):
// the two take the same time at about 32 frames.
constexpr double kFourierCostPerButterfly = 3.8;

// The three axes hold the same lags, and no more lags than frames.
void check_shape(const MsdPartial& p) {
    // Axis 0 sets the lag count for the other two, so later loops can use its size as their bound.
    // The limit by frames keeps frames - a in finish_msd from wrapping below zero.
    const std::size_t lags = p.sums[0].size();
    check_partial_shape("MSD", {{"sums[1]", p.sums[1].size(), lags, "lags", "sums[0]"},
                                {"sums[2]", p.sums[2].size(), lags, "lags", "sums[0]"},
                                {"sums[0]", lags, p.frames, "frames", "", true}});
}

}  // namespace

std::vector<double> continuous_coordinates(const Trajectory& trajectory, const Selection& group) {
    const std::size_t frames = trajectory.n_frames, width = 3 * group.size();
    std::vector<double> u(frames * width);
    // With image flags each frame is placed by itself, with no look at the frame before. In a
    // rectangular box of edge 10, x = 1 with flag 2 becomes 21.
    if (trajectory.continuity == Continuity::image_flags) {
        for (std::size_t f = 0; f < frames; ++f) {
            const double* pos = trajectory.frame_positions(f);
            const std::int32_t* images = trajectory.frame_images(f);
            const Eigen::Matrix3d cell = trajectory.cell(f);
            for (std::size_t k = 0; k < group.size(); ++k) {
                const std::size_t i = group[k];
                const Eigen::Vector3d x = Eigen::Vector3d(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]) +
                                          cell * Eigen::Vector3d(images[3 * i], images[3 * i + 1], images[3 * i + 2]);
                std::copy_n(x.data(), 3, u.data() + f * width + 3 * k);
            }
        }
        return u;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const double* pos = trajectory.frame_positions(f);
        double* row = u.data() + f * width;
        for (std::size_t k = 0; k < group.size(); ++k) std::copy_n(pos + 3 * group[k], 3, row + 3 * k);
    }
    if (trajectory.continuity == Continuity::wrapped) follow_jumps(u, width, trajectory);
    return u;
}

// Frames must be taken in ascending order, since the row before has to be corrected already; row 0
// is the reference and stays as given. With a box of 10, a previous value of 9.8 and an input of
// 0.3, d is -9.5, which rounds to -1 box, so the value becomes 10.3. An input of 0.6 in the next
// frame is then compared with 10.3 and becomes 10.6.
void follow_jumps(std::vector<double>& u, std::size_t width, const Trajectory& trajectory) {
    const std::size_t frames = width == 0 ? 0 : u.size() / width;
    for (std::size_t f = 1; f < frames; ++f) {
        double* row = u.data() + f * width;
        const double* previous = row - width;
        for (std::size_t j = 0; j < width; ++j) {
            // The image of p nearest the previous continuous value: an atom of a wrapped
            // trajectory may be any number of box lengths away from its input coordinate.
            const std::size_t c = j % 3;
            // The diagonal entry of axis c in the 3 x 3 cell of frame f - 1: for f = 2 and c = 2
            // the index is 9 + 6 + 2 = 17.
            const double box = trajectory.cells[(f - 1) * 9 + c * 3 + c];
            const double d = row[j] - previous[j];
            // A difference of exactly half a box stays as it is. The test for zero keeps d / box
            // from dividing by zero; such an axis is left unchanged.
            if ((d > box / 2 || d < -box / 2) && std::isfinite(box) && box != 0.0) row[j] -= box * round_half_away(d / box);
        }
    }
}

// Both costs grow in proportion to n, so the choice rests on the frames and lags. Per entry, 32
// frames with 31 lags cost 3 * 496 = 1488 directly and, with m = 64, about 1478 by Fourier, which
// just wins. With 5 lags the direct cost falls to 435 and the Fourier cost stays, so direct is
// chosen.
MsdMethod choose_msd_method(std::size_t n, std::size_t frames, std::size_t last_lag) {
    if (n == 0 || last_lag == 0) return MsdMethod::direct;
    const double f = static_cast<double>(frames), l = static_cast<double>(last_lag);
    // Direct: 3n values per origin, Σ_{a=1..L} (F - a) origins.
    const double direct = 3.0 * static_cast<double>(n) * (l * f - l * (l + 1) / 2);
    // Fourier: 3n/2 complex transforms of length m, (m/2) log2 m butterflies each, plus the
    // per-value work of filling and summing spectra.
    const double m = static_cast<double>(fourier_length(frames));
    const double fourier = 1.5 * static_cast<double>(n) * (0.5 * m * std::log2(m) * kFourierCostPerButterfly + 4.0 * m);
    return fourier < direct ? MsdMethod::fourier : MsdMethod::direct;
}

MsdPartial msd_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                       util::ProgressMeter* progress, MsdMethod method) {
    check_trajectory_shape(trajectory);
    check_trajectory_numbers(trajectory);
    // Must come before last_lag_of, where frames - 1 would wrap for zero frames.
    if (trajectory.n_frames == 0) throw Error("The MSD needs at least one frame");
    check_selection_bounds(group, trajectory.n_atoms);

    const std::size_t frames = trajectory.n_frames, n = group.size();
    const std::size_t last_lag = last_lag_of(max_lag, frames);

    // Without entries or lags, msd_partial_of does not read the coordinates, so an empty array
    // will do.
    if (n == 0 || last_lag == 0) return msd_partial_of({}, frames, n, last_lag, progress, method);
    return msd_partial_of(continuous_coordinates(trajectory, group), frames, n, last_lag, progress, method);
}

MsdPartial msd_partial_of(const std::vector<double>& u, std::size_t frames, std::size_t n, std::size_t last_lag,
                          util::ProgressMeter* progress, MsdMethod method) {
    // Settled first, because both the progress total and the branch below need a definite method.
    if (method == MsdMethod::automatic) method = choose_msd_method(n, frames, last_lag);
    MsdPartial out;
    out.entries = n;
    out.frames = frames;
    if (n == 0 || last_lag == 0) {
        // Zeros of the full lag count keep the shape that merge_msd and finish_msd check.
        for (auto& s : out.sums) s.assign(last_lag + 1, 0.0);
    } else {
        // The unit of progress differs: the Fourier sums advance by group entries, the direct ones
        // by lags.
        if (progress) progress->set_total(method == MsdMethod::fourier ? n : last_lag);
        out.sums = method == MsdMethod::fourier ? fourier_displacement_sums(u, frames, n, last_lag, progress)
                                                : direct_displacement_sums(u, frames, n, last_lag, progress);
    }
    return out;
}

// For 10 frames, a max_lag of 4 gives 4, while 0 and 12 both give 9.
std::size_t last_lag_of(std::size_t max_lag, std::size_t frames) {
    return (max_lag != 0 && max_lag <= frames - 1) ? max_lag : frames - 1;
}

void merge_msd(MsdPartial& total, const MsdPartial& part) {
    check_shape(part);
    // A fresh total has no lags yet, so it takes its shape from the first part. A part with frames
    // but no entries does not count as fresh and is added to like the others.
    if (total.entries == 0 && total.frames == 0) {
        total = part;
        return;
    }
    check_shape(total);
    if (part.frames != total.frames || part.sums[0].size() != total.sums[0].size()) {
        throw Error(fmt::format("MSD parts of different frames cannot be merged ({} frames and {} lags against {} and {})",
                                part.frames, part.sums[0].size(), total.frames, total.sums[0].size()));
    }
    // An unsigned sum smaller than one of its terms has wrapped. This is the last check before the
    // additions, so a rejected part leaves the total as it was.
    if (total.entries + part.entries < total.entries) throw Error("MSD parts hold more group entries than a count can hold");
    for (int c = 0; c < 3; ++c) {
        for (std::size_t a = 0; a < part.sums[c].size(); ++a) total.sums[c][a] += part.sums[c][a];
    }
    total.entries += part.entries;
}

MsdResult finish_msd(const MsdPartial& partial, double dt) {
    util::positive_finite(dt, "The time step dt");
    if (partial.frames == 0 || partial.entries == 0) {
        throw Error(fmt::format("An MSD needs at least one frame and one group entry (the sums hold {} frames and {} entries)",
                                partial.frames, partial.entries));
    }
    check_shape(partial);
    const std::size_t lags = partial.sums[0].size();
    MsdResult result;
    // resize fills new values with zero, which is what lag 0 keeps in the loop below.
    for (auto* v : {&result.time, &result.msd, &result.msd_x, &result.msd_y, &result.msd_z}) v->resize(lags);
    for (std::size_t a = 0; a < lags; ++a) {
        result.time[a] = static_cast<double>(a) * dt;
        // For 100 entries, 10 frames and lag 3 there are 100 * 7 = 700 samples. Converting before
        // multiplying keeps large counts from overflowing an integer.
        const double samples = static_cast<double>(partial.entries) * static_cast<double>(partial.frames - a);
        if (a > 0 && samples > 0) {
            result.msd_x[a] = partial.sums[0][a] / samples;
            result.msd_y[a] = partial.sums[1][a] / samples;
            result.msd_z[a] = partial.sums[2][a] / samples;
        }
        result.msd[a] = result.msd_x[a] + result.msd_y[a] + result.msd_z[a];
    }
    return result;
}

MsdResult compute_msd(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                           double dt, util::ProgressMeter* progress, MsdMethod method) {
    return finish_msd(msd_partial(trajectory, group, max_lag, progress, method), dt);
}

}  // namespace zolt::analysis
