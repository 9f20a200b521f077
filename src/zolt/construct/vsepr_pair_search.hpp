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

// Finds every pair a < b with 1e-4 < |p_a - p_b|^2 < 1.44. The grid is the shared open-space
// grid (PointGrid) with bins 1.2 Å wide from the lower corner of the bounding box, at most
// kBinsPerAtom bins per atom (a wider spread gets wider bins); each occupied bin is searched
// with itself and its 26 neighbours, bins in order of their first atom, so the pairs come in the
// same order whatever the spread. Atoms with a non-finite coordinate are near nothing and stay
// out of the grid. Buffers are reused between calls.
class ClosePairFinder {
public:
    static constexpr std::size_t kBinsPerAtom = 64;

    const std::vector<AtomPair>& find(const Positions& positions, PairSearch search);

private:
    void find_all_pairs(const Positions& positions);
    void find_with_grid(const Positions& positions);
    void test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b);

    std::vector<AtomPair> pairs_;
    zolt::PointGrid grid_;
    std::vector<zolt::PointGrid::Run> runs_;
    std::vector<bool> visited_;  // bins already searched
};

}  // namespace zolt::construct
