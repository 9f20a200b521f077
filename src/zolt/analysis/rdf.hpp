#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <optional>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

struct RdfResult {
    std::vector<double> r;    // bin centres, Å
    std::vector<double> g_r;  // g(r) per bin
    // Coordination number: mean number of B atoms within the bin's upper edge of an A atom
    // (pairs left out by the exclusion not counted), the running sum of the counts / (|A| F).
    std::vector<double> n_r;
};

// Pairs left out besides an atom with itself: none, or every pair within one molecule
// (AtomInfo::molecule; atoms of molecule 0 belong to none).
enum class RdfExclusion { none, same_molecule };

// The exclusions by the names both front ends accept: "molecule" (pairs within one molecule),
// its older spelling "same-molecule", and "none".
inline constexpr std::pair<std::string_view, RdfExclusion> kRdfExclusionNames[] = {
    {"molecule", RdfExclusion::same_molecule},
    {"same-molecule", RdfExclusion::same_molecule},
    {"none", RdfExclusion::none}};

// The exclusion of a name in kRdfExclusionNames; nullopt for any other text.
std::optional<RdfExclusion> rdf_exclusion_from_name(std::string_view name);

// Pair-distance histogram of groups A and B summed over all frames (see FramePairSearch).
// Throws zolt::Error "The RDF cut-off must be a positive finite distance (got R)" unless r_max is
// one; callers may check before they read a trajectory.
void check_rdf_cutoff(double r_max);
// Throws zolt::Error for 0 bins, and for more bins than the histograms of the workers fit in memory.
void check_rdf_bins(std::size_t n_bins);

// Frames, and A atoms within a frame, run in parallel on the process-wide pool, each task
// counting into its own integer histogram, so the sum does not depend on scheduling.
// Throws zolt::Error for an r_max that is not positive and finite, for a group index not
// smaller than the atom count, for arrays whose sizes do not match their shape, and for a
// same-molecule exclusion on a trajectory without molecules.
std::vector<std::uint64_t> rdf_histogram(const Trajectory& trajectory, const Selection& a, const Selection& b,
                                         double r_max, std::size_t n_bins, RdfExclusion exclusion = RdfExclusion::none,
                                         util::ProgressMeter* progress = nullptr);

// Ordered (A, B) pairs an ideal gas would contribute per frame at any distance: |A| |B|, less
// the pairs within one molecule when they are excluded (then an atom's pair with itself, too).
double rdf_pair_count(const Trajectory& trajectory, const Selection& a, const Selection& b, RdfExclusion exclusion);

// What the RDF of a block of frames contributes: blocks of the same groups merge exactly
// (integer counts, frame counts) or to rounding (the volume sum).
struct RdfPartial {
    std::vector<std::uint64_t> counts;  // pair-distance histogram summed over the frames
    std::uint64_t frames = 0;
    double volume_sum = 0.0;            // Σ |det cell| over the frames (Å³)
    double pairs = 0.0;                 // rdf_pair_count, the same in every frame
    double r_max = 0.0;
    std::uint64_t size_a = 0;           // |A|, the centres of the coordination number
};

// The histogram, frame count, volume sum and pair count of all frames of the trajectory.
RdfPartial rdf_partial(const Trajectory& trajectory, const Selection& a, const Selection& b, double r_max,
                       std::size_t n_bins, RdfExclusion exclusion = RdfExclusion::none,
                       util::ProgressMeter* progress = nullptr);

// Adds `part` to `total`; a total without frames takes `part` as it is. Throws zolt::Error when
// the bins, the cut-off or the pair count differ (other groups or another system), or when a
// count overflows.
void merge_rdf(RdfPartial& total, const RdfPartial& part);

// g(r) from merged counts: count_i / (4π/3 (r_hi³ - r_lo³) P / V F) with P the pair count and
// V the mean volume; 0 where there are no pairs (empty groups). r holds the bin centres; n_r the
// coordination number. Throws zolt::Error for counts without frames or bins, a negative pair
// count, or a volume sum that is not positive.
RdfResult normalise_rdf(const RdfPartial& partial);

// The radial distribution function between groups A and B over all frames: the normalised
// partial of the whole trajectory.
RdfResult compute_rdf(const Trajectory& trajectory, const Selection& a, const Selection& b, double r_max,
                      std::size_t n_bins, RdfExclusion exclusion = RdfExclusion::none,
                           util::ProgressMeter* progress = nullptr);

}  // namespace zolt::analysis
