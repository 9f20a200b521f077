/*
 * Builds a radial distribution function in two stages: integer pair counts per distance bin, then
 * division by what a uniform density of pairs would give. rdf_partial gathers the counts with the
 * frame count, volume sum and pair count that the division needs, merge_rdf adds such blocks, and
 * normalise_rdf runs last on the merged sums. The exclusion must be the same for the histogram and
 * the pair count, which is why rdf_partial passes one value to both.
 */
#include "zolt/analysis/rdf.hpp"

#include <cmath>
#include <span>
#include <unordered_map>

#include <Eigen/LU>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "zolt/analysis/pair_search.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/memory_budget.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/thread_pool.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::analysis {
namespace {

// 4π/3, the factor that turns a cubed radius into the volume of a sphere.
constexpr double kFourThirdsPi = 4.1887902047863905;
// A atoms per task within one frame.
constexpr std::size_t kAtomGrain = 512;

// Pair keys for a same-molecule exclusion: the molecule with the top bit set, or the atom index
// for atoms in no molecule, so equal keys mean the same molecule or the same atom.
std::vector<std::uint64_t> molecule_keys(const Trajectory& t) {
    if (!t.has_molecules()) {
        throw Error("Leaving out same-molecule pairs needs molecule ids (a \"mol\" column in a LAMMPS dump, "
                    "residue numbers in a .gro file, or a topology)");
    }
    // The top bit keeps the two kinds of key apart: molecule 5 and an unattached atom of index 5
    // would otherwise look like the same molecule.
    constexpr std::uint64_t kMoleculeBit = std::uint64_t{1} << 63;
    std::vector<std::uint64_t> keys(t.n_atoms);
    for (std::size_t i = 0; i < t.n_atoms; ++i) {
        // An atom without an entry in `atoms` is treated like one of molecule 0 and keeps its own
        // index as key.
        const std::uint64_t m = i < t.atoms.size() ? t.atoms[i].molecule : 0;
        keys[i] = m != 0 ? (m | kMoleculeBit) : i;
    }
    return keys;
}

}  // namespace

void check_rdf_bins(std::size_t n_bins) {
    if (n_bins == 0) throw Error("The RDF needs at least one bin (got n_bins 0)");
    // One histogram per worker thread and the total.
    const double histograms = static_cast<double>(util::global_pool_size() + 1);
    // With 8 workers and 1000 bins this asks for 9 * 1000 * 8 = 72000 bytes. The product is taken
    // in doubles, so a huge bin count cannot wrap around to a small request.
    util::check_memory(histograms * static_cast<double>(n_bins) * sizeof(std::uint64_t),
                       fmt::format("An RDF of {} bins", n_bins));
}

std::optional<RdfExclusion> rdf_exclusion_from_name(std::string_view name) {
    for (const auto& [spelled, exclusion] : kRdfExclusionNames) {
        if (name == spelled) return exclusion;
    }
    return std::nullopt;
}

void check_rdf_cutoff(double r_max) {
    // The negated comparison also rejects NaN, for which r_max <= 0.0 would be false; infinity
    // needs the second test.
    if (!(r_max > 0.0) || !std::isfinite(r_max)) {
        throw Error(fmt::format("The RDF cut-off must be a positive finite distance (got {})", r_max));
    }
}

std::vector<std::uint64_t> rdf_histogram(const Trajectory& trajectory, const Selection& a, const Selection& b,
                                         double r_max, std::size_t n_bins, RdfExclusion exclusion,
                                         util::ProgressMeter* progress) {
    check_rdf_cutoff(r_max);
    check_rdf_bins(n_bins);
    check_trajectory_shape(trajectory);
    check_trajectory_numbers(trajectory);
    check_trajectory_cells(trajectory);
    check_selection_bounds(a, trajectory.n_atoms);
    check_selection_bounds(b, trajectory.n_atoms);
    // Left empty without an exclusion; the search then gets a null pointer and compares atom
    // indices, which leaves out only an atom with itself.
    const std::vector<std::uint64_t> keys =
        exclusion == RdfExclusion::same_molecule ? molecule_keys(trajectory) : std::vector<std::uint64_t>{};
    std::vector<std::uint64_t> total(n_bins, 0);
    if (n_bins == 0 || trajectory.n_frames == 0 || a.empty() || b.empty()) return total;

    // A cut-off of 10 Å in 200 bins gives dr 0.05, so a distance of 3.12 Å falls in bin 62.
    const double dr = r_max / static_cast<double>(n_bins);
    // Each thread's histogram starts as a copy of this zeroed one, made when the thread first
    // calls local().
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> histograms(std::vector<std::uint64_t>(n_bins, 0));
    // Running inside the pool's arena makes both nested loops use its workers rather than the
    // caller's default arena.
    util::global_pool().execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, trajectory.n_frames, 1), [&](const auto& frames) {
            for (std::size_t f = frames.begin(); f != frames.end(); ++f) {
                // One search serves all tasks of its frame; they only call its const count(), each
                // on its own range of A entries.
                const FramePairSearch search(trajectory.frame_positions(f), trajectory.cell(f), a, b, r_max,
                                             keys.empty() ? nullptr : keys.data());
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, search.size_a(), kAtomGrain), [&](const auto& atoms) {
                    util::check_interrupt();
                    // A thread waiting on its inner loop may take up atoms of another frame. That
                    // does no harm, as a histogram belongs to a thread and gathers counts from
                    // whichever frames it works on.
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

double rdf_pair_count(const Trajectory& trajectory, const Selection& a, const Selection& b, RdfExclusion exclusion) {
    // Multiplied as doubles, since the product of two large group sizes could exceed 64 bits.
    double pairs = static_cast<double>(a.size()) * static_cast<double>(b.size());
    if (exclusion == RdfExclusion::none) return pairs;
    const std::vector<std::uint64_t> keys = molecule_keys(trajectory);
    std::unordered_map<std::uint64_t, std::uint64_t> in_b;
    // Counting B atoms per key first avoids a loop over all pairs: each A atom then subtracts the
    // B atoms sharing its key. For A = B = two molecules of three atoms, 36 - 6 * 3 leaves 18
    // pairs.
    for (std::uint64_t j : b) ++in_b[keys.at(j)];
    for (std::uint64_t i : a) {
        const auto it = in_b.find(keys.at(i));
        if (it != in_b.end()) pairs -= static_cast<double>(it->second);
    }
    return pairs;
}

RdfPartial rdf_partial(const Trajectory& trajectory, const Selection& a, const Selection& b, double r_max,
                       std::size_t n_bins, RdfExclusion exclusion, util::ProgressMeter* progress) {
    RdfPartial out;
    // This call comes first because it validates the trajectory and its cells, which the volume
    // loop below then reads.
    out.counts = rdf_histogram(trajectory, a, b, r_max, n_bins, exclusion, progress);
    out.frames = trajectory.n_frames;
    // The determinant is negative for left-handed lattice vectors, hence the absolute value.
    for (std::size_t f = 0; f < trajectory.n_frames; ++f) out.volume_sum += std::abs(trajectory.cell(f).determinant());
    out.pairs = rdf_pair_count(trajectory, a, b, exclusion);
    out.r_max = r_max;
    out.size_a = a.size();
    return out;
}

void merge_rdf(RdfPartial& total, const RdfPartial& part) {
    if (total.frames == 0 && total.volume_sum == 0.0) {
        total = part;
        return;
    }
    // The cut-offs are compared exactly: even a slight difference would shift the bin edges, and
    // counts of the same index would cover different distances.
    if (part.counts.size() != total.counts.size() || part.r_max != total.r_max) {
        throw Error(fmt::format("RDF parts with different bins cannot be merged ({} bins to {} Å against {} to {} Å)",
                                part.counts.size(), part.r_max, total.counts.size(), total.r_max));
    }
    if (part.pairs != total.pairs || part.size_a != total.size_a) {
        throw Error(fmt::format("RDF parts of different groups cannot be merged ({} pairs per frame against {})",
                                part.pairs, total.pairs));
    }
    for (std::size_t i = 0; i < part.counts.size(); ++i) {
        // The builtin returns true when the sum does not fit in 64 bits, where a plain addition
        // would wrap silently.
        if (__builtin_add_overflow(total.counts[i], part.counts[i], &total.counts[i])) {
            throw Error(fmt::format("RDF counts of bin {} overflow a 64-bit count when merged", i));
        }
    }
    if (__builtin_add_overflow(total.frames, part.frames, &total.frames)) {
        throw Error("RDF frame counts overflow a 64-bit count when merged");
    }
    total.volume_sum += part.volume_sum;
}

RdfResult normalise_rdf(const RdfPartial& partial) {
    // Written as negated comparisons so that a NaN volume or pair count is refused too. Zero pairs
    // are allowed and lead to g(r) = 0.
    if (partial.frames == 0 || !(partial.volume_sum > 0.0) || !std::isfinite(partial.volume_sum) ||
        !(partial.pairs >= 0.0) || partial.counts.empty()) {
        throw Error(fmt::format("An RDF needs frames, a positive volume and bins (the counts hold {} frames, a volume "
                                "sum of {} Å³, {} pairs per frame and {} bins)",
                                partial.frames, partial.volume_sum, partial.pairs, partial.counts.size()));
    }
    check_rdf_cutoff(partial.r_max);
    const std::size_t n_bins = partial.counts.size();
    RdfResult result;
    result.r.resize(n_bins);
    result.g_r.resize(n_bins);
    result.n_r.resize(n_bins);
    if (n_bins == 0) return result;
    const double frames = static_cast<double>(partial.frames);
    const double volume = partial.volume_sum / frames;  // NaN without frames: every expectation is then not positive
    const double pair_density = partial.pairs / volume;
    const double dr = partial.r_max / static_cast<double>(n_bins);
    // Every A atom counts as a centre once per frame, so n_r is an average over atoms and frames.
    const double centres = static_cast<double>(partial.size_a) * frames;
    // A floating-point running sum: exact while it stays below 2^53, and never wraps past 2^64 as
    // a 64-bit count would.
    double running = 0.0;
    for (std::size_t i = 0; i < n_bins; ++i) {
        running += static_cast<double>(partial.counts[i]);
        result.n_r[i] = centres > 0.0 ? running / centres : 0.0;
        // Edges are computed from the bin index rather than by adding dr repeatedly, which would
        // let rounding errors build up.
        const double r_lo = static_cast<double>(i) * dr, r_hi = static_cast<double>(i + 1) * dr;
        // Shell volume times pair density times frames. For 100 pairs in 1000 Å³ over 10 frames,
        // the shell from 1 to 2 Å (29.3 Å³) expects 29.3 counts, so 44 counted give g of about
        // 1.5.
        const double expected =
            kFourThirdsPi * (r_hi * r_hi * r_hi - r_lo * r_lo * r_lo) * pair_density * frames;
        result.g_r[i] = expected > 0.0 ? static_cast<double>(partial.counts[i]) / expected : 0.0;
        result.r[i] = static_cast<double>(i) * dr + 0.5 * dr;
    }
    return result;
}

RdfResult compute_rdf(const Trajectory& trajectory, const Selection& a, const Selection& b, double r_max,
                           std::size_t n_bins, RdfExclusion exclusion, util::ProgressMeter* progress) {
    return normalise_rdf(rdf_partial(trajectory, a, b, r_max, n_bins, exclusion, progress));
}

}  // namespace zolt::analysis
