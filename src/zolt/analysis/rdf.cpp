#include "zolt/analysis/rdf.hpp"

#include <cmath>
#include <span>

#include <Eigen/LU>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "zolt/analysis/pair_search.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::analysis {
namespace {

constexpr double kFourThirdsPi = 4.1887902047863905;
// A atoms per task within one frame.
constexpr std::size_t kAtomGrain = 512;

}  // namespace

void check_trajectory_shape(const io::TrajectoryArrays& t) {
    if (t.positions.size() != t.n_frames * t.n_atoms * 3 || t.boxes.size() != t.n_frames * 9) {
        throw Error(fmt::format("Trajectory arrays do not match their shape ({} frames, {} atoms)", t.n_frames, t.n_atoms));
    }
}

std::vector<std::uint64_t> rdf_histogram(const io::TrajectoryArrays& trajectory, const Selection& a,
                                         const Selection& b, double r_max, std::size_t n_bins,
                                         util::ProgressMeter* progress) {
    if (!(r_max > 0.0) || !std::isfinite(r_max)) {
        throw Error(fmt::format("The RDF cut-off must be a positive finite distance (got {})", r_max));
    }
    check_trajectory_shape(trajectory);
    check_selection_bounds(a, trajectory.n_atoms);
    check_selection_bounds(b, trajectory.n_atoms);
    std::vector<std::uint64_t> total(n_bins, 0);
    if (n_bins == 0 || trajectory.n_frames == 0 || a.empty() || b.empty()) return total;

    const double dr = r_max / static_cast<double>(n_bins);
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> histograms(std::vector<std::uint64_t>(n_bins, 0));
    util::global_pool().execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, trajectory.n_frames, 1), [&](const auto& frames) {
            for (std::size_t f = frames.begin(); f != frames.end(); ++f) {
                const FramePairSearch search(trajectory.frame_positions(f), trajectory.box(f), a, b, r_max);
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, search.size_a(), kAtomGrain), [&](const auto& atoms) {
                    search.count(atoms.begin(), atoms.end(), dr, histograms.local());
                });
                if (progress) progress->advance();
            }
        });
    });
    for (const auto& h : histograms) {
        for (std::size_t i = 0; i < n_bins; ++i) total[i] += h[i];
    }
    return total;
}

RdfResult normalise_rdf(const std::vector<std::uint64_t>& histogram, const io::TrajectoryArrays& trajectory,
                        std::size_t size_a, std::size_t size_b, double r_max) {
    const std::size_t n_bins = histogram.size();
    RdfResult result;
    result.r.resize(n_bins);
    result.g_r.resize(n_bins);
    if (n_bins == 0) return result;
    const double frames = static_cast<double>(trajectory.n_frames);
    double volume_sum = 0.0;
    for (std::size_t f = 0; f < trajectory.n_frames; ++f) volume_sum += std::abs(trajectory.box(f).determinant());
    const double volume = volume_sum / frames;  // NaN without frames: every expectation is then not positive
    const double density = static_cast<double>(size_b) / volume;
    const double dr = r_max / static_cast<double>(n_bins);
    for (std::size_t i = 0; i < n_bins; ++i) {
        const double r_lo = static_cast<double>(i) * dr, r_hi = static_cast<double>(i + 1) * dr;
        const double expected =
            kFourThirdsPi * (r_hi * r_hi * r_hi - r_lo * r_lo * r_lo) * density * static_cast<double>(size_a) * frames;
        result.g_r[i] = expected > 0.0 ? static_cast<double>(histogram[i]) / expected : 0.0;
        result.r[i] = static_cast<double>(i) * dr + 0.5 * dr;
    }
    return result;
}

RdfResult compute_rdf_core(const io::TrajectoryArrays& trajectory, const Selection& a, const Selection& b,
                           double r_max, std::size_t n_bins, util::ProgressMeter* progress) {
    const auto histogram = rdf_histogram(trajectory, a, b, r_max, n_bins, progress);
    return normalise_rdf(histogram, trajectory, a.size(), b.size(), r_max);
}

}  // namespace zolt::analysis
