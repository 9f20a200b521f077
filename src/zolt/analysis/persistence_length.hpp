#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::analysis {

// What a block of frames contributes to the bond-direction correlation along chains
// (select_chain_bonds): for separations s = 0 .. max_separation, sums of u_i·u_{i+s} over
// bond pairs s apart in one chain, with their counts; and the bond lengths. Blocks add.
struct PersistencePartial {
    std::vector<double> cos_sums;
    std::vector<std::uint64_t> counts;
    double length_sum = 0.0;      // Σ bond length over frames and bonds (Å)
    std::uint64_t bond_samples = 0;
};

// max_separation 0 takes every separation of the longest chain. Throws zolt::Error as
// select_chain_bonds does.
PersistencePartial persistence_partial(const Trajectory& trajectory, const Selection& group,
                                       std::size_t max_separation = 0);

// Adds `part` to `total`; a total without samples takes `part`. Throws zolt::Error when the
// separations differ, and when either holds another number of counts than of cosine sums
// (check_partial_shape).
void merge_persistence(PersistencePartial& total, const PersistencePartial& part);

// ⟨cos θ(s)⟩ per separation and the persistence length l_p = -l_b / k, where l_b is the mean
// bond length and k the least-squares slope through the origin of ln⟨cos θ(s)⟩ against s, over
// s = 1, 2, ... up to the last s before ⟨cos θ(s)⟩ first drops to 0.1 or below (beyond, noise
// dominates the logarithm). For ⟨cos θ(s)⟩ = exp(-s l_b / l_p) this returns l_p. NaN when
// ⟨cos θ(1)⟩ <= 0.1 leaves no point to fit (fit_points 0).
struct PersistenceResult {
    std::vector<double> separation;  // s, in bonds
    std::vector<double> cos_theta;   // ⟨cos θ(s)⟩
    double bond_length = 0.0;        // l_b (Å)
    double persistence_length = 0.0; // l_p (Å)
    std::size_t fit_points = 0;
};

// Throws zolt::Error for a partial that does not fit its shape, as merge_persistence does.
PersistenceResult finish_persistence(const PersistencePartial& partial);

PersistenceResult compute_persistence(const Trajectory& trajectory, const Selection& group,
                                      std::size_t max_separation = 0);

}  // namespace zolt::analysis
