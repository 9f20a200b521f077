/*
 * Lists atom pairs that are close but not coincident, either by testing all pairs or through a
 * cached candidate list. Both ways end in the same distance test, so the candidates only need to
 * include every close pair, not match them exactly. The returned list belongs to the finder and is
 * overwritten by the next find.
 */
#include "zolt/construct/vsepr_pair_search.hpp"

#include <algorithm>

namespace zolt::construct {

const std::vector<AtomPair>& ClosePairFinder::find(const Positions& positions, PairSearch search) {
    pairs_.clear();
    const bool grid = search == PairSearch::Grid ||
                      (search == PairSearch::Automatic && positions.size() >= kGridMinAtoms);
    if (grid) find_with_grid(positions);
    else find_all_pairs(positions);
    return pairs_;
}

void ClosePairFinder::test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b) {
    const double d2 = (positions[a] - positions[b]).squaredNorm();
    // The lower bound also keeps the distance above 0.01, so callers can divide by it. A NaN
    // distance fails both comparisons.
    if (d2 > kCloseMinSquared && d2 < kCloseCutoff * kCloseCutoff) pairs_.push_back({a, b});
}

void ClosePairFinder::find_all_pairs(const Positions& positions) {
    for (std::uint64_t a = 0; a < positions.size(); ++a) {
        for (std::uint64_t b = a + 1; b < positions.size(); ++b) test_pair(positions, a, b);
    }
}

void ClosePairFinder::find_with_grid(const Positions& positions) {
    if (!candidates_hold(positions)) make_candidates(positions);
    for (const AtomPair& pair : candidates_) test_pair(positions, pair.a, pair.b);
}

bool ClosePairFinder::candidates_hold(const Positions& positions) const {
    if (listed_at_.size() != positions.size()) return false;
    // This is (0.4 / 2) squared, or 0.04. Two atoms that each moved less than 0.2 Å closed their
    // gap by less than 0.4 Å, so a pair left out at 1.6 Å or more is still beyond 1.2 Å.
    const double limit = 0.25 * kSkin * kSkin;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // Written as a negated comparison so that a NaN displacement counts as moved and forces a
        // new list.
        if (!((positions[k] - listed_at_[k]).squaredNorm() < limit)) return false;
    }
    return true;
}

void ClosePairFinder::make_candidates(const Positions& positions) {
    constexpr double reach = kCloseCutoff + kSkin;
    const zolt::GridSizing sizing{.reach = reach,
                                  .max_bins = static_cast<double>(kBinsPerAtom * std::max<std::size_t>(1, positions.size()))};
    grid_.assign(zolt::PointGrid::shape_for(zolt::UnitCell::none(), positions, sizing), positions);
    visited_.assign(grid_.bin_count(), false);
    candidates_.clear();
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::size_t bin = grid_.bin_of_point(k);
        // Several atoms can share a bin, but the bin is searched once, at its first atom.
        if (bin == zolt::PointGrid::kNone || visited_[bin]) continue;
        visited_[bin] = true;
        runs_.clear();
        // The neighbouring runs are the same for every atom of the bin, so they are gathered once.
        grid_.for_each_run(bin, false, [&](const zolt::PointGrid::Run& run) { runs_.push_back(run); });
        for (std::size_t ia = grid_.bin_begin(bin); ia < grid_.bin_end(bin); ++ia) {
            const std::uint64_t a = grid_.index(ia);
            for (const auto& run : runs_) {
                for (std::size_t ib = run.first; ib < run.last; ++ib) {
                    const std::uint64_t b = grid_.index(ib);
                    // A pair is met from both of its atoms, and a < b keeps one copy and drops an
                    // atom paired with itself.
                    if (a < b && (positions[a] - positions[b]).squaredNorm() < reach * reach) candidates_.push_back({a, b});
                }
            }
        }
    }
    // Later moves are measured from these positions, so they must be the ones the candidates were
    // built from.
    listed_at_ = positions;
}

}  // namespace zolt::construct
