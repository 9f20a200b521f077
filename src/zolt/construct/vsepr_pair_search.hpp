#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace zolt::construct {

using Positions = std::vector<Eigen::Vector3d>;

// How close pairs are found: all pairs below kGridMinAtoms atoms and a grid from there (Automatic),
// or one way forced.
enum class PairSearch { Automatic, AllPairs, Grid };

inline constexpr std::size_t kGridMinAtoms = 100;
inline constexpr double kCloseCutoff = 1.2;           // Å, also the grid's cube edge
inline constexpr double kCloseMinSquared = 1e-4;      // Å^2; closer pairs are taken as coincident

struct AtomPair {
    std::uint64_t a;
    std::uint64_t b;
};

// Finds every pair a < b with 1e-4 < |p_a - p_b|^2 < 1.44. The grid lays 1.2 Å cubes from the
// lower corner of the bounding box and keeps only occupied cubes (in a hash table), so far-flung
// atoms cost nothing; each cube is searched with itself and its 26 neighbours. Atoms with a
// non-finite coordinate are near nothing and stay out of the grid. Buffers are reused between calls.
class ClosePairFinder {
public:
    const std::vector<AtomPair>& find(const Positions& positions, PairSearch search);

private:
    using CubeKey = std::array<std::int64_t, 3>;

    void find_all_pairs(const Positions& positions);
    void find_with_grid(const Positions& positions);
    void test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b);
    std::size_t insert_cube(const CubeKey& key);
    std::int64_t lookup_cube(const CubeKey& key) const;
    std::size_t slot_of(const CubeKey& key) const;

    std::vector<AtomPair> pairs_;
    std::vector<CubeKey> cube_keys_;          // occupied cubes in order of first appearance
    std::vector<std::size_t> cube_start_;     // atoms of cube c: members_[cube_start_[c] .. cube_start_[c+1])
    std::vector<std::uint64_t> members_;
    std::vector<std::int64_t> atom_cube_;     // cube of each atom, -1 when it has no finite position
    std::vector<std::int64_t> slots_;         // open-addressing table of cube indices, -1 empty
    std::vector<std::size_t> fill_;
};

}  // namespace zolt::construct
