#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/point_grid.hpp"

namespace zolt::construct {

using Positions = std::vector<Eigen::Vector3d>;

// How close pairs are found: all pairs below kGridMinAtoms atoms and a grid from there (Automatic),
// or one way forced.
enum class PairSearch { Automatic, AllPairs, Grid };

inline constexpr std::size_t kGridMinAtoms = 100;
inline constexpr double kCloseCutoff = 1.2;       // Å, also the grid's cube edge
inline constexpr double kCloseMinSquared = 1e-4;  // Å^2; closer pairs are taken as coincident

struct AtomPair {
    std::uint64_t a;
    std::uint64_t b;
};

// Finds every pair a < b with 1e-4 < |p_a - p_b|^2 < 1.44. The grid search keeps a list of
// candidates, the pairs closer than 1.2 + kSkin Å when it was made, and tests only those while no
// atom has moved kSkin / 2 or more since: no pair can have come within 1.2 Å from outside the
// list. The list is made on the shared open-space grid (PointGrid) with bins 1.2 + kSkin Å wide
// from the lower corner of the bounding box, at most kBinsPerAtom bins per atom (a wider spread
// gets wider bins); each occupied bin is searched with itself and its 26 neighbours, bins in
// order of their first atom, so the pairs come in the same order whatever the spread. Atoms with
// a non-finite coordinate are near nothing, stay out of the grid and have the list made anew at
// every call. Buffers are reused between calls.
class ClosePairFinder {
public:
    static constexpr std::size_t kBinsPerAtom = 64;
    static constexpr double kSkin = 0.4;  // Å

    const std::vector<AtomPair>& find(const Positions& positions, PairSearch search);

private:
    void find_all_pairs(const Positions& positions);
    void find_with_grid(const Positions& positions);
    bool candidates_hold(const Positions& positions) const;
    void make_candidates(const Positions& positions);
    void test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b);

    std::vector<AtomPair> pairs_;
    std::vector<AtomPair> candidates_;
    Positions listed_at_;  // the positions the candidates were found at
    zolt::PointGrid grid_;
    std::vector<zolt::PointGrid::Run> runs_;
    std::vector<bool> visited_;  // bins already searched
};

}  // namespace zolt::construct
