#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace zolt::assembly {

// The placed heavy atoms of a periodic cell, binned in fractional coordinates so that a clash
// test visits only the bins around a probe. A pair clashes when its minimum-image separation
// (fractional difference minus its rounded value) is below `clash_distance`; the answers are
// exactly those of testing every stored atom.
class HeavyAtomGrid {
public:
    HeavyAtomGrid(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& inv_cell, double clash_distance);

    void insert(const Eigen::Vector3d& position);
    // True when some stored atom lies closer than the clash distance to `probe`.
    bool clashes(const Eigen::Vector3d& probe) const;
    std::size_t size() const { return positions_.size(); }
    std::size_t bin_count() const { return head_.size(); }

    // The same question answered by testing every stored atom (the reference for the grid).
    bool clashes_all_pairs(const Eigen::Vector3d& probe) const;

private:
    std::size_t bin_of(const Eigen::Vector3d& position, std::array<long, 3>& coords) const;
    bool clashes_with(const Eigen::Vector3d& probe, const Eigen::Vector3d& stored) const;

    Eigen::Matrix3d cell_, inv_cell_;
    double clash_sq_;
    std::array<long, 3> bins_{};
    std::vector<std::int64_t> head_;   // first atom of each bin, -1 when empty
    std::vector<std::int64_t> next_;   // next atom of the same bin
    std::vector<Eigen::Vector3d> positions_;
};

}  // namespace zolt::assembly
