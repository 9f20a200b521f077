/*
 * Measures how bond directions decorrelate along chains and turns the decay into a length.
 * persistence_partial sums cosines per separation over a block of frames, merge_persistence adds
 * such blocks, and finish_persistence divides by the counts and fits the logarithm. Averages are
 * formed only in that last step, so blocks of unequal size keep their proper weight.
 */
#include "zolt/analysis/persistence_length.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zolt/analysis/bond_vectors.hpp"
#include "zolt/analysis/partial_shape.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/parallel_loops.hpp"

namespace zolt::analysis {
namespace {

// A count per separation of cos_sums.
void check_shape(const PersistencePartial& p) {
    check_partial_shape("Persistence-length", {{"counts", p.counts.size(), p.cos_sums.size(), "separations", "cos_sums"}});
}

}  // namespace

PersistencePartial persistence_partial(const Trajectory& trajectory, const Selection& group,
                                       std::size_t max_separation) {
    const ChainBonds bonds = select_chain_bonds(trajectory, group, "persistence length");
    std::size_t longest = 0;
    // Chain c owns the bonds from chain_start[c] up to but excluding chain_start[c + 1], so the
    // last entry only closes the final chain.
    for (std::size_t c = 0; c + 1 < bonds.chain_start.size(); ++c) {
        longest = std::max(longest, bonds.chain_start[c + 1] - bonds.chain_start[c]);
    }
    // Separations count steps between bonds: a longest chain of 10 bonds has separations 0 to 9.
    const std::size_t s_max = max_separation == 0 ? longest - 1 : max_separation;
    PersistencePartial out;
    const std::vector<double> u = bond_vectors(trajectory, bonds, 0, bonds.size(), true, &out.length_sum);
    out.bond_samples = static_cast<std::uint64_t>(bonds.size()) * trajectory.n_frames;
    out.cos_sums.assign(s_max + 1, 0.0);
    out.counts.assign(s_max + 1, 0);
    const std::size_t n = bonds.size();
    // Per-frame sums in frame order, so the total does not depend on scheduling.
    std::vector<std::vector<double>> frame_sums(trajectory.n_frames, std::vector<double>(s_max + 1, 0.0));
    util::parallel_each(trajectory.n_frames, [&](std::size_t f) {
        // Three doubles per bond and n bonds per frame, so frame f starts 3 * n * f values in.
        const double* row = u.data() + f * 3 * n;
        std::vector<double>& sums = frame_sums[f];
        for (std::size_t c = 0; c + 1 < bonds.chain_start.size(); ++c) {
            const std::size_t begin = bonds.chain_start[c], end = bonds.chain_start[c + 1];
            for (std::size_t i = begin; i < end; ++i) {
                // Stopping at `end` keeps both bonds in the same chain; without it the last bonds
                // would pair with those of the next chain.
                for (std::size_t s = 0; s <= s_max && i + s < end; ++s) {
                    const double* a = row + 3 * i;
                    const double* b = row + 3 * (i + s);
                    sums[s] += a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                }
            }
        }
    });
    for (const auto& sums : frame_sums) {
        for (std::size_t s = 0; s <= s_max; ++s) out.cos_sums[s] += sums[s];
    }
    for (std::size_t c = 0; c + 1 < bonds.chain_start.size(); ++c) {
        const std::size_t length = bonds.chain_start[c + 1] - bonds.chain_start[c];
        // A chain of L bonds holds L - s pairs at separation s, the same in every frame: 5 bonds
        // at s = 2 over 10 frames add 30.
        for (std::size_t s = 0; s <= s_max && s < length; ++s) out.counts[s] += (length - s) * trajectory.n_frames;
    }
    return out;
}

void merge_persistence(PersistencePartial& total, const PersistencePartial& part) {
    check_shape(part);
    // The part has already passed its check, so a total that adopts it starts out consistent.
    if (total.bond_samples == 0) {
        total = part;
        return;
    }
    check_shape(total);
    if (part.cos_sums.size() != total.cos_sums.size()) {
        throw Error("Persistence-length parts of different separations cannot be merged");
    }
    for (std::size_t s = 0; s < part.cos_sums.size(); ++s) {
        total.cos_sums[s] += part.cos_sums[s];
        total.counts[s] += part.counts[s];
    }
    total.length_sum += part.length_sum;
    total.bond_samples += part.bond_samples;
}

PersistenceResult finish_persistence(const PersistencePartial& p) {
    check_shape(p);
    PersistenceResult out;
    for (std::size_t s = 0; s < p.cos_sums.size(); ++s) {
        out.separation.push_back(static_cast<double>(s));
        // A separation longer than every chain has no pairs; its 0 stands for no data, and the
        // zero count also ends the fit below.
        out.cos_theta.push_back(p.counts[s] > 0 ? p.cos_sums[s] / static_cast<double>(p.counts[s]) : 0.0);
    }
    out.bond_length = p.bond_samples > 0 ? p.length_sum / static_cast<double>(p.bond_samples) : 0.0;
    double sy = 0.0, ss = 0.0;
    for (std::size_t s = 1; s < out.cos_theta.size() && p.counts[s] > 0 && out.cos_theta[s] > 0.1; ++s) {
        // The slope through the origin is sy / ss. With bonds of 1.5 Å and cosines 0.5 and 0.25 at
        // s = 1 and 2, sy is about -3.47 and ss is 5, giving 1.5 * 5 / 3.47, about 2.16 Å.
        sy += static_cast<double>(s) * std::log(out.cos_theta[s]);
        ss += static_cast<double>(s * s);
        ++out.fit_points;
    }
    // A correlation that never decays (a rigid rod) has an infinite persistence length.
    if (out.fit_points == 0) out.persistence_length = std::numeric_limits<double>::quiet_NaN();
    else out.persistence_length = sy < 0.0 ? out.bond_length * ss / -sy : std::numeric_limits<double>::infinity();
    return out;
}

PersistenceResult compute_persistence(const Trajectory& trajectory, const Selection& group,
                                      std::size_t max_separation) {
    return finish_persistence(persistence_partial(trajectory, group, max_separation));
}

}  // namespace zolt::analysis
