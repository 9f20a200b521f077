/*
 * Places one rigid molecule by scoring random poses against the atoms already in the occupancy,
 * then adds its own atoms there so that later insertions meet them. The trial loop carries two
 * candidates, the best free pose and the least penalised blocked one; the nudging stage runs only
 * if the first is still empty. Both routes end in the same code, which sets the forced flag,
 * stores the atoms and updates the caller's closest contact. The occupancy is not added to before
 * that point, so a call that finds no pose adds no atoms.
 */
#include "zolt/assembly/free_volume.hpp"

#include <Eigen/Geometry>

#include "zolt/util/quaternion.hpp"
#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

constexpr int kTrialsBeforeSettling = 100;
constexpr int kMaxTrials = 2000;
constexpr int kNudges = 1500;         // small moves of the least penalised blocked trial
constexpr double kNudgeShift = 0.5;   // Å, at most along each axis
constexpr double kNudgeTurn = 0.15;   // rad, at most about each axis

}  // namespace

Insertion insert_molecule(CellOccupancy& occupancy, const MoleculeTemplate& molecule, std::uint64_t number,
                          double& closest_heavy, const Region& region) {
    const std::size_t n = molecule.atoms.size();
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const Atom& a : molecule.atoms) centre += a.position;
    if (n > 0) centre /= static_cast<double>(n);
    // No owner needs skipping, because the molecule's own atoms are not in the occupancy while its
    // trials are scored.
    const auto skip_none = [](const CellOccupancy::Owner&) { return false; };
    const bool confined = !whole_cell(region);
    const auto outside = [&](const std::vector<Eigen::Vector3d>& positions) {
        for (const Eigen::Vector3d& p : positions) {
            if (!region_contains(region, occupancy.cell(), occupancy.inverse(), p)) return true;
        }
        return false;
    };

    // Every trial is scored whole, blocked ones too, so that the least penalised blocked trial is
    // at hand when no free one turns up.
    std::vector<Eigen::Vector3d> trial(n), best, least_blocked;
    Overlap best_overlap, least_blocked_overlap;
    for (int t = 0; t < kMaxTrials; ++t) {
        const Eigen::Vector3d target = occupancy.random_point(region);
        const util::Quaternion q = util::random_quaternion().normalized();
        for (std::size_t a = 0; a < n; ++a) trial[a] = target + q.rotate(molecule.atoms[a].position - centre);
        if (confined && outside(trial)) continue;
        // Starts afresh for each trial, since score accumulates the penalty and blocked flag over
        // the atoms.
        Overlap overlap;
        for (std::size_t a = 0; a < n; ++a) occupancy.score(trial[a], molecule.atoms[a].element != "H", skip_none, overlap);
        if (overlap.blocked) {
            if (least_blocked.empty() || overlap.penalty < least_blocked_overlap.penalty) {
                least_blocked = trial;
                least_blocked_overlap = overlap;
            }
            continue;
        }
        if (best.empty() || overlap.penalty < best_overlap.penalty) {
            best = trial;
            best_overlap = overlap;
        }
        // Only free trials get here, as blocked and outside ones continue above. A free pose with
        // penalty 3 at t = 40 is held while better ones are sought; the next free trial at t >= 99
        // ends the search, whichever of the two is kept.
        if (best_overlap.penalty == 0.0 || t + 1 >= kTrialsBeforeSettling) break;
    }
    Insertion out;
    if (n == 0 || (best.empty() && least_blocked.empty())) return out;
    if (best.empty()) {
        // Every trial was blocked: nudge the least penalised one, keeping each move that lowers
        // its penalty, until it is free or the moves run out.
        for (int t = 0; t < kNudges && least_blocked_overlap.blocked; ++t) {
            // Recomputed on each pass because an accepted move shifts the pose that the turn
            // pivots about.
            Eigen::Vector3d mid = Eigen::Vector3d::Zero();
            for (const Eigen::Vector3d& p : least_blocked) mid += p;
            mid /= static_cast<double>(n);
            const Eigen::Vector3d shift(util::uniform(-kNudgeShift, kNudgeShift), util::uniform(-kNudgeShift, kNudgeShift),
                                        util::uniform(-kNudgeShift, kNudgeShift));
            const Eigen::Vector3d turn(util::uniform(-kNudgeTurn, kNudgeTurn), util::uniform(-kNudgeTurn, kNudgeTurn),
                                       util::uniform(-kNudgeTurn, kNudgeTurn));
            // The vector's length is the angle and its direction the axis, so one turn is at most
            // sqrt(3) * 0.15, about 0.26 rad.
            const Eigen::Matrix3d r = Eigen::AngleAxisd(turn.norm(), turn.normalized()).toRotationMatrix();
            for (std::size_t a = 0; a < n; ++a) trial[a] = mid + shift + r * (least_blocked[a] - mid);
            if (confined && outside(trial)) continue;
            Overlap overlap;
            for (std::size_t a = 0; a < n; ++a) occupancy.score(trial[a], molecule.atoms[a].element != "H", skip_none, overlap);
            if (overlap.penalty < least_blocked_overlap.penalty) {
                least_blocked = trial;
                least_blocked_overlap = overlap;
            }
        }
        if (!least_blocked_overlap.blocked) {
            best = std::move(least_blocked);
            best_overlap = least_blocked_overlap;
        }
    }
    // Must be read before the blocked pose is moved into best, which would make it look free.
    out.forced = best.empty();
    if (out.forced) {
        best = std::move(least_blocked);
        best_overlap = least_blocked_overlap;
    }
    for (std::size_t a = 0; a < n; ++a) {
        occupancy.add(best[a], CellOccupancy::Owner{number, 0, static_cast<std::uint32_t>(a), molecule.atoms[a].element != "H"});
    }
    closest_heavy = std::min(closest_heavy, best_overlap.closest_heavy);
    out.positions = std::move(best);
    return out;
}

}  // namespace zolt::assembly
