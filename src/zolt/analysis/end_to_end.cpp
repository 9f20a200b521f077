/*
 * Computes statistics of the vector between the first and last selected atom of each molecule: its
 * mean square per frame, its autocorrelation over time and the distribution of its length.
 * end_to_end_partial gathers plain sums for a range of molecules, merge_end_to_end adds such
 * blocks, and finish_end_to_end divides by the sample numbers. Division waits until the end
 * because sums of blocks add while averages over blocks of unequal size do not. compute_end_to_end
 * runs the chain for all molecules at once.
 */
#include "zolt/analysis/end_to_end.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zolt/analysis/molecule_groups.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/partial_shape.hpp"
#include "zolt/analysis/vector_correlation.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/parallel_loops.hpp"

namespace zolt::analysis {
namespace {

// One r² sum per frame of frame_index, and no more lags than frames.
void check_shape(const EndToEndPartial& p) {
    const std::size_t frames = p.frame_index.size();
    check_partial_shape("End-to-end", {{"frame_r2", p.frame_r2.size(), frames, "frames", "frame_index"},
                                       {"acf_sums", p.acf_sums.size(), frames, "frames", "frame_index", true}});
}

}  // namespace

EndToEndPartial end_to_end_partial(const Trajectory& t, const Selection& group, std::size_t max_lag, double r_max,
                                   std::size_t n_bins, std::size_t first, std::size_t last,
                                   util::ProgressMeter* progress) {
    check_trajectory_shape(t);
    if (t.n_frames == 0) throw Error("The end-to-end distance needs at least one frame");
    // Written as !(r_max >= 0.0) so that NaN is refused too.
    if (!(r_max >= 0.0) || !std::isfinite(r_max)) throw Error(fmt::format("The distribution's r_max must be 0 or a positive distance (got {})", r_max));
    check_selection_bounds(group, t.n_atoms);
    const MoleculeGroups mol = split_by_molecule(t, group, "end-to-end distance");
    // The first and last selected member of every molecule.
    std::vector<std::array<std::size_t, 2>> ends(mol.size());
    // The ends are kept as offsets from the molecule's start, the numbering whole_molecule uses
    // for its output. All molecules are checked, not only first .. last - 1, so each task of a
    // split run fails alike.
    for (std::size_t k = 0; k < mol.size(); ++k) {
        std::size_t count = 0;
        for (std::size_t e = mol.start[k]; e < mol.start[k + 1]; ++e) {
            if (!mol.selected[e]) continue;
            if (count++ == 0) ends[k][0] = e - mol.start[k];
            ends[k][1] = e - mol.start[k];
        }
        if (count < 2) {
            throw Error(fmt::format("Molecule {} has {} selected atom; its end-to-end vector needs two", mol.ids[k], count));
        }
    }
    // Clamping last before first keeps first <= last: with 10 molecules, 8 .. ~0 becomes 8 .. 10
    // and 12 .. 20 becomes the empty 10 .. 10.
    last = std::min(last, mol.size());
    first = std::min(first, last);
    const std::size_t m = last - first, frames = t.n_frames;

    EndToEndPartial out;
    out.frame_index.assign(t.frame_index.begin(), t.frame_index.end());
    // The default depends on the first frame's cell alone, so blocks of the same trajectory get
    // the identical r_max that merge_end_to_end demands.
    out.r_max = r_max > 0.0 ? r_max : (t.cell(0) * Eigen::Vector3d::Ones()).norm();
    out.molecules = m;
    out.counts.assign(n_bins, 0);
    out.frame_r2.assign(frames, 0.0);
    std::vector<double> u(frames * 3 * m);  // R of each molecule, frame by frame
    // Each frame writes only its own stretch of u and its own frame_r2 entry, so the frames need
    // no lock. The shared histogram is filled afterwards in a serial loop.
    util::parallel_each(frames, [&](std::size_t f) {
        const UnitCell cell = frame_cell(t, f);
        std::vector<Eigen::Vector3d> r;
        double sum = 0.0;
        for (std::size_t k = first; k < last; ++k) {
            whole_molecule(t, mol, k, f, cell, r);
            const Eigen::Vector3d end = r[ends[k][1]] - r[ends[k][0]];
            std::copy_n(end.data(), 3, u.data() + (f * m + (k - first)) * 3);
            sum += end.squaredNorm();
        }
        out.frame_r2[f] = sum;
    });
    const double dr = n_bins > 0 ? out.r_max / static_cast<double>(n_bins) : 0.0;
    for (std::size_t j = 0; j < u.size(); j += 3) {
        const double length = std::sqrt(u[j] * u[j] + u[j + 1] * u[j + 1] + u[j + 2] * u[j + 2]);
        // The bin stays a double until it is known to be in range, so a huge length is never cast.
        // With r_max 50 and 100 bins, a length of 12.3 gives 24.6 and bin 24, while 50 gives 100
        // and counts as beyond. Without bins each sample counts as beyond.
        const double bin = n_bins > 0 ? std::floor(length / dr) : 0.0;
        if (n_bins > 0 && bin < static_cast<double>(n_bins)) ++out.counts[static_cast<std::size_t>(bin)];
        else ++out.beyond;
    }
    out.acf_sums = correlation_sums(u, frames, m, last_lag_of(max_lag, frames), progress);
    return out;
}

// Both shapes and the match are checked before the first addition, so a refused part leaves total
// unchanged. r_max is compared exactly, since bins of different width cannot be added.
void merge_end_to_end(EndToEndPartial& total, const EndToEndPartial& part) {
    check_shape(part);
    if (total.molecules == 0 && total.frame_r2.empty()) {
        total = part;
        return;
    }
    check_shape(total);
    if (part.frame_index != total.frame_index || part.acf_sums.size() != total.acf_sums.size() ||
        part.counts.size() != total.counts.size() || part.r_max != total.r_max) {
        throw Error("End-to-end parts of different frames, lags or bins cannot be merged");
    }
    for (std::size_t f = 0; f < part.frame_r2.size(); ++f) total.frame_r2[f] += part.frame_r2[f];
    for (std::size_t a = 0; a < part.acf_sums.size(); ++a) total.acf_sums[a] += part.acf_sums[a];
    for (std::size_t b = 0; b < part.counts.size(); ++b) total.counts[b] += part.counts[b];
    total.beyond += part.beyond;
    total.molecules += part.molecules;
}

EndToEndResult finish_end_to_end(const EndToEndPartial& p, double dt) {
    check_shape(p);
    EndToEndResult out;
    const std::size_t frames = p.frame_r2.size();
    const double m = static_cast<double>(p.molecules);
    double r2_sum = 0.0;
    for (std::size_t f = 0; f < frames; ++f) {
        out.time.push_back(static_cast<double>(p.frame_index[f]) * dt);
        // Without molecules the averages are reported as 0 instead of dividing by zero.
        out.r2.push_back(m > 0 ? p.frame_r2[f] / m : 0.0);
        r2_sum += p.frame_r2[f];
    }
    out.mean_r2 = m > 0 && frames > 0 ? r2_sum / (m * static_cast<double>(frames)) : 0.0;
    for (std::size_t a = 0; a < p.acf_sums.size(); ++a) {
        out.lag_time.push_back(static_cast<double>(a) * dt);
        // Lag a has frames - a time origins: 5 molecules, 10 frames and lag 3 give 35 samples. The
        // shape check keeps a below frames, so the unsigned difference cannot wrap.
        const double samples = m * static_cast<double>(frames - a);
        out.acf.push_back(samples > 0 && out.mean_r2 > 0 ? p.acf_sums[a] / samples / out.mean_r2 : 0.0);
    }
    const std::size_t n_bins = p.counts.size();
    const double dr = n_bins > 0 ? p.r_max / static_cast<double>(n_bins) : 0.0;
    // Samples beyond r_max are included, so p integrates to the fraction below r_max, not
    // necessarily to 1. A count of 20 among 50 samples with dr 0.5 gives 0.8 per Å.
    const double samples = m * static_cast<double>(frames);
    for (std::size_t b = 0; b < n_bins; ++b) {
        out.r.push_back((static_cast<double>(b) + 0.5) * dr);
        out.p.push_back(samples > 0 ? static_cast<double>(p.counts[b]) / (samples * dr) : 0.0);
    }
    return out;
}

EndToEndResult compute_end_to_end(const Trajectory& trajectory, const Selection& group, std::size_t max_lag, double dt,
                                  double r_max, std::size_t n_bins, util::ProgressMeter* progress) {
    return finish_end_to_end(end_to_end_partial(trajectory, group, max_lag, r_max, n_bins, 0, ~std::size_t{0}, progress), dt);
}

}  // namespace zolt::analysis
