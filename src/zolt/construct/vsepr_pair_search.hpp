#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "zolt/construct/vsepr_cube_table.hpp"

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

// Finds every pair a < b with 1e-4 < |p_a - p_b|^2 < 1.44. The grid lays 1.2 Å cubes from the
// lower corner of the bounding box and searches each occupied cube with itself and its 26
// neighbours. Cubes are numbered densely over the box while the box holds at most
// kDenseCubesPerAtom cubes per atom; a wider spread keeps only the occupied cubes in a hash
// table, so far-flung atoms cost nothing. Atoms with a non-finite coordinate are near nothing and
// stay out of the grid. Buffers are reused between calls.
class ClosePairFinder {
public:
    static constexpr std::size_t kDenseCubesPerAtom = 64;

    const std::vector<AtomPair>& find(const Positions& positions, PairSearch search);

private:
    void find_all_pairs(const Positions& positions);
    void find_with_grid(const Positions& positions);
    void test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b);
    // Numbers of the up to 27 cubes around `cube` (itself included) that exist; returns the count.
    std::size_t neighbour_cubes(std::size_t cube, std::array<std::size_t, 27>& out) const;

    std::vector<AtomPair> pairs_;
    bool dense_ = true;
    std::array<std::int64_t, 3> extent_{};   // cubes per axis of the dense numbering
    CubeTable table_;                         // cube numbers of the sparse layout
    std::vector<std::int64_t> atom_cube_;    // cube of each atom, -1 without a finite position
    std::vector<std::size_t> cube_start_;    // atoms of cube c: members_[cube_start_[c], cube_start_[c + 1])
    std::vector<std::size_t> fill_;
    std::vector<std::uint64_t> members_;
    std::vector<std::size_t> occupied_;      // occupied cubes in order of first appearance
};

}  // namespace zolt::construct
