#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/topology.hpp"
#include "zolt/model/unit_cell.hpp"

namespace zolt::forcefield {

// The non-bonded pairs of a system within the cutoff plus a skin, kept from one force evaluation
// to the next: as long as no atom has moved more than half the skin since the list was built,
// every pair closer than the cutoff is in it. Pairs are held in rows, one row per first atom,
// each pair once, 1-2 pairs left out; each pair carries its class (ordinary, 1-3, 1-4) and, in a
// periodic cell, the lattice translation that brings the partner next to the first atom.
//
// Inside the list atoms carry local numbers, given in the order of the grid the list was built
// on, so that the atoms of a row and their partners lie close in memory: row r belongs to the
// atom of local number r (atom_of(r)), and the raw partner array holds local numbers.
//
// How separations are formed depends on the cell:
// - open space: position_m - position_p;
// - a periodic cell at least 2 (cutoff + skin) across every pair of faces: from continuous
//   positions, each atom's wrapped position at the build plus its minimum-image displacement
//   since then, minus the pair's translation. Every pair within the cutoff then has one image
//   that close, and it is the one the fractional rounding picks;
// - a narrower periodic cell: distance_vector of the current positions, from a list rebuilt at
//   every evaluation without a skin (such cells hold few atoms).
class PairList {
public:
    static constexpr double kSkin = 0.6;  // Å

    enum class Images : std::uint8_t { None, Shifted, Rounded };

    // Bits of a pair's code: the lattice translation (an index into translation()) in the low
    // five bits, the pair class above them.
    static constexpr std::uint8_t kImageMask = 31;
    static constexpr int kKindShift = 5;

    // Brings the list up to date for `positions`: rebuilt (over `tasks` tasks) when the cell,
    // the cutoff, the atom count or the topology stamp changed, in a narrow cell, or when an
    // atom moved more than half the skin (or has a position that is not a number); otherwise
    // only the continuous positions are refreshed. Returns whether it rebuilt.
    bool update(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff,
                const PairClasses& classes, std::uint64_t topology_stamp, std::size_t tasks);

    Images images() const { return images_; }
    // How many times the list was built since it was made.
    std::size_t builds() const { return builds_; }
    std::size_t row_count() const { return row_start_.size() - 1; }
    std::size_t pair_count() const { return partner_.size(); }
    // The atom of row `row` (its local number is `row`).
    std::size_t row_atom(std::size_t row) const { return atom_of_[row]; }
    std::size_t row_begin(std::size_t row) const { return row_start_[row]; }
    std::size_t row_end(std::size_t row) const { return row_start_[row + 1]; }
    // The partner atom of the pair at offset k.
    std::size_t partner(std::size_t k) const { return atom_of_[partner_[k]]; }
    std::uint8_t code(std::size_t k) const { return code_[k]; }
    // Partners by local number, and the atom of each local number.
    const std::uint32_t* local_partners() const { return partner_.data(); }
    const std::uint32_t* atom_of_local() const { return atom_of_.data(); }
    const std::uint8_t* codes() const { return code_.data(); }

    // The lattice translation of an image index, as three coordinate arrays of 27 entries.
    const double* translation_x() const { return shift_x_.data(); }
    const double* translation_y() const { return shift_y_.data(); }
    const double* translation_z() const { return shift_z_.data(); }
    // Continuous positions (Shifted and None) by local number l: x, y, z at 4l, 4l + 1, 4l + 2
    // (padded, so that one atom's coordinates share a cache line).
    const double* continuous() const { return continuous_.data(); }

    // The separation position_m - position_p of the pair at offset k of atom m's row, formed as
    // the list forms it; `positions` are those of the last update.
    Eigen::Vector3d separation(std::size_t m, std::size_t k, std::span<const Eigen::Vector3d> positions) const {
        if (images_ == Images::Rounded) return cell_.distance_vector(positions[m], positions[partner(k)]);
        const std::size_t lm = local_of_[m], lp = partner_[k];
        const std::uint8_t image = code_[k] & kImageMask;
        return {continuous_[4 * lm] - continuous_[4 * lp] - shift_x_[image],
                continuous_[4 * lm + 1] - continuous_[4 * lp + 1] - shift_y_[image],
                continuous_[4 * lm + 2] - continuous_[4 * lp + 2] - shift_z_[image]};
    }

    // The rows [first, last) of task `task` of `tasks`, split so that tasks hold about as many
    // pairs each.
    std::pair<std::size_t, std::size_t> rows_of_task(std::size_t task, std::size_t tasks) const;

private:
    // Over `tasks` tasks of the calling arena when there are atoms enough.
    bool still_valid(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff,
                     std::uint64_t topology_stamp, std::size_t tasks);
    void build(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff,
               const PairClasses& classes, std::size_t tasks);
    void set_continuous(std::size_t local, const Eigen::Vector3d& p);

    // The pairs found by one build task, rows in the order of its grid bins.
    struct TaskRows {
        std::vector<std::uint32_t> row_length;
        std::vector<std::uint32_t> partner;
        std::vector<std::uint8_t> code;
    };

    Images images_ = Images::None;
    bool built_ = false;
    std::size_t builds_ = 0;
    UnitCell cell_;
    double cutoff_ = 0.0;
    std::uint64_t topology_stamp_ = 0;
    std::vector<Eigen::Vector3d> reference_;  // positions at the build (wrapped when Shifted)
    std::vector<double> continuous_;
    std::vector<std::uint32_t> atom_of_, local_of_;
    std::vector<std::size_t> row_start_;
    std::vector<std::uint32_t> partner_;
    std::vector<std::uint8_t> code_;
    std::vector<double> shift_x_, shift_y_, shift_z_;
    std::vector<TaskRows> task_rows_;
};

}  // namespace zolt::forcefield
