/*
 * Minimises a force-field system with FIRE, a damped dynamics with an adaptive time step. Each
 * iteration of optimize evaluates the forces, reduces them with force_sums, pushes the results
 * into the sliding windows of FireState, tests convergence and only then moves the atoms with
 * fire_update. FireState carries velocities, time step and mixing factor from one step to the
 * next, so the sums must be taken before the update changes them. Loops over atoms go through
 * for_each_atom_block, whose fixed blocks keep the sums independent of the thread count.
 */
#include "zolt/forcefield/uff_optimizer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "zolt/forcefield/evaluation_threads.hpp"
#include "zolt/forcefield/uff_optimizer_report.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/log.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::forcefield {

void UffOptimizer::check_settings() const {
    // check_convergence divides by history_size and waits for windows of that length.
    if (history_size == 0) throw Error("history_size must be at least 1 (got 0)");
    // NaN fails every ordered comparison, so the negated form refuses it together with zero and
    // negatives; isfinite adds infinity.
    if (!(cutoff > 0.0) || !std::isfinite(cutoff)) {
        throw Error(fmt::format("cutoff must be a positive number of ångström (got {})", cutoff));
    }
    // A threshold of 0 is never reached: the run takes every step.
    if (!(threshold >= 0.0) || !std::isfinite(threshold)) {
        throw Error(fmt::format("The force threshold must be a finite number of 0 or more (got {})", threshold));
    }
}

RelaxOutcome UffOptimizer::optimize(TypedSystem& system) const {
    check_settings();
    const std::size_t n = system.atoms.size();
    // An empty system returns the default outcome, Max-Iter with 0 iterations, before anything
    // divides by n.
    if (n == 0) return {};
    // All positions are checked before any is changed, so a throw here leaves the system as it
    // came.
    for (std::size_t a = 0; a < n; ++a) {
        const Eigen::Vector3d& p = system.atoms[a].position;
        if (!p.allFinite()) {
            throw Error(fmt::format("Atom {} has a position that is not finite ({}, {}, {}): a relaxation needs finite "
                                    "coordinates", a, p.x(), p.y(), p.z()));
        }
    }
    // fire_update wraps after every move, so from here on periodic positions stay wrapped.
    if (system.cell.periodic()) {
        for (auto& atom : system.atoms) atom.position = system.cell.wrap_vector(atom.position);
    }
    FireState state(n, history_size);
    if (verbose) print_header(system);

    std::string_view status = kStatusMaxIterations;
    std::size_t last = 0;
    auto next_beat = std::chrono::steady_clock::now() + heartbeat_interval;
    for (std::size_t i = 0; i < max_iterations; ++i) {
        util::check_interrupt();
        last = i;
        const double energy = system.compute_forces_with_threads(num_threads, cutoff).total;
        const ForceSums sums = force_sums(system, state);
        const double max_sq = sums.max_sq, sum_sq = sums.sum_sq;
        // A NaN force shows up in sum_sq but not in max_sq, because std::max(x, NaN) keeps x;
        // hence the test on the sum.
        if (!std::isfinite(energy) || !std::isfinite(sum_sq)) {
            throw Error(fmt::format("The energy or the forces stopped being finite numbers at step {} (energy {}): two atoms "
                                    "sit on the same spot or a parameter is not a number", i, energy));
        }
        const double fmax = std::sqrt(max_sq);
        // Root mean square over the 3n force components: 2 atoms with sum_sq 24 give sqrt(24 / 6)
        // = 2.
        const double frms = std::sqrt(sum_sq / (3.0 * static_cast<double>(n)));
        state.fmax.push(fmax);
        state.frms.push(frms);
        // The first iteration has no earlier energy to compare with, so this window holds one
        // entry fewer than the others until it fills.
        if (i >= 1) state.energy_change.push(std::abs(energy - state.previous_energy) / static_cast<double>(n));
        state.previous_energy = energy;

        const Convergence test = check_convergence(state);
        if (verbose && (i % 10 == 0 || test.converged)) {
            util::logger().info(progress_line(i, fmax, frms, energy, test.status));
        }
        if (test.converged) {
            status = test.status;
            break;
        }
        // The clock is read once per iteration and the next beat counted from now, so a slow step
        // delays a beat and missed beats are not made up.
        if (heartbeat && std::chrono::steady_clock::now() >= next_beat) {
            heartbeat(i, energy, fmax);
            next_beat = std::chrono::steady_clock::now() + heartbeat_interval;
        }
        // Forces and velocities are unchanged since force_sums, so its power still holds. A
        // converged run has left the loop before this point, with the atoms where they were last
        // evaluated.
        fire_update(system, state, sums.power);
    }
    RelaxOutcome outcome;
    outcome.status = status;
    // Nothing ran: a quiet run evaluates nothing either, and the forces stay as they were.
    if (max_iterations == 0 && !verbose) return outcome;
    // One evaluation at the final positions serves the outcome and the closing report.
    const double energy = system.compute_forces_with_threads(num_threads, cutoff).total;
    const std::vector<AbnormalBond> abnormal = abnormal_bonds(system);
    if (verbose) print_footer(system, state, status, last, energy, abnormal);
    // A verbose run of zero iterations prints its report but still returns the default outcome.
    if (max_iterations == 0) return outcome;
    outcome.iterations = last + 1;
    outcome.energy = energy;
    for (const auto& atom : system.atoms) outcome.fmax = std::max(outcome.fmax, atom.force.norm());
    outcome.abnormal_bonds = abnormal.size();
    return outcome;
}

Convergence UffOptimizer::check_convergence(const FireState& state) const {
    // fmax and frms are pushed together, so one size test covers both. No run converges before
    // history_size iterations.
    if (state.fmax.size() < history_size) return {};
    const double mean_fmax = state.fmax.sum() / static_cast<double>(history_size);
    const double mean_frms = state.frms.sum() / static_cast<double>(history_size);
    if (threshold > mean_fmax) return {true, kStatusFmaxConverged};
    // A looser maximum is accepted when the average force is small: with threshold 1, a mean Fmax
    // below 2 and a mean FRMS below 0.5.
    if (2.0 * threshold > mean_fmax && 0.5 * threshold > mean_frms) return {true, kStatusFrmsConverged};
    // With history_size 1 the test already runs on the first iteration, when no energy change
    // exists; the check avoids dividing by zero.
    if (!state.energy_change.empty() &&
        state.energy_change.sum() / static_cast<double>(state.energy_change.size()) < 1e-7) {
        return {true, kStatusEnergyStalled};
    }
    return {};
}

ForceSums UffOptimizer::force_sums(const TypedSystem& system, const FireState& state) const {
    const std::size_t n = system.atoms.size();
    // One slot per block, rounded up: 5000 atoms need (5000 + 4095) / 4096 = 2. Each block writes
    // its own slot, so no locking is needed.
    std::vector<ForceSums> blocks((n + kAtomBlock - 1) / kAtomBlock);
    for_each_atom_block(n, [&](std::size_t begin, std::size_t end) {
        ForceSums& part = blocks[begin / kAtomBlock];
        for (std::size_t a = begin; a < end; ++a) {
            const Eigen::Vector3d& f = system.atoms[a].force;
            const double f_sq = f.squaredNorm();
            part.max_sq = std::max(part.max_sq, f_sq);
            part.sum_sq += f_sq;
            part.power += f.dot(state.velocities[a]);
        }
    });
    ForceSums total;
    for (const ForceSums& part : blocks) {
        total.max_sq = std::max(total.max_sq, part.max_sq);
        total.sum_sq += part.sum_sq;
        total.power += part.power;
    }
    return total;
}

void UffOptimizer::fire_update(TypedSystem& system, FireState& state) const {
    fire_update(system, state, force_sums(system, state).power);
}

void UffOptimizer::fire_update(TypedSystem& system, FireState& state, double power) const {
    auto& v = state.velocities;
    const std::size_t n = system.atoms.size();
    // Copied before the decay or reset below, because the mixing of this step uses the old value.
    const double alpha = state.alpha;
    // Zero power counts as uphill. The first step starts from zero velocities, so it takes this
    // branch and halves dt from 0.01 to 0.005.
    const bool uphill = !(power > 0.0);
    if (!uphill) {
        ++state.positive_steps;
        // Growth starts with the sixth downhill step in a row; dt then rises by 5% a step up to
        // 0.05 while the mixing fades.
        if (state.positive_steps > 5) {
            state.dt = std::min(1.05 * state.dt, 0.05);
            state.alpha *= 0.99;
        }
    } else {
        // Uphill: restart from rest with a smaller step.
        state.positive_steps = 0;
        state.dt *= 0.5;
        state.alpha = 0.15;
    }

    // Downhill, each velocity is steered towards its force (with the mixing factor the step
    // began with); uphill, it restarts from rest. Unit masses; no atom moves further than max_step.
    const double dt = state.dt;
    for_each_atom_block(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t a = begin; a < end; ++a) {
            TypedAtom& atom = system.atoms[a];
            const Eigen::Vector3d& f = atom.force;
            if (uphill) {
                v[a].setZero();
            } else {
                const double f_norm = f.norm();
                // Keeps part of the velocity and adds its speed along the unit force: with alpha
                // 0.15 and speed 2, 0.85 v plus 0.3 along f. A force near zero has no usable
                // direction, so the velocity is left alone.
                if (f_norm > 1e-9) v[a] = (1.0 - alpha) * v[a] + alpha * v[a].norm() * f / f_norm;
            }
            // The velocity is advanced first and the move uses the new value, so an atom restarted
            // from rest still moves along its force.
            v[a] += f * dt;
            Eigen::Vector3d step = v[a] * dt;
            const double length = step.norm();
            if (length > max_step) {
                step *= max_step / length;
                // The velocity is cut to match the shortened step; otherwise the excess speed
                // would carry into later steps. A step of 0.5 with max_step 0.2 is scaled by 0.4.
                v[a] = step / dt;
            }
            atom.position = system.cell.wrap_vector(atom.position + step);
        }
    });
}

void UffOptimizer::for_each_atom_block(std::size_t n, const std::function<void(std::size_t, std::size_t)>& work) const {
    const std::size_t blocks = (n + kAtomBlock - 1) / kAtomBlock;
    // The last block is cut at n.
    const auto block = [&](std::size_t b) { work(b * kAtomBlock, std::min(n, (b + 1) * kAtomBlock)); };
    const std::size_t threads = evaluation_threads(num_threads, n);
    if (threads <= 1 || blocks <= 1) {
        for (std::size_t b = 0; b < blocks; ++b) block(b);
        return;
    }
    util::sized_pool(threads).execute([&] {
        // Blocks run in no fixed order and at the same time, so work may write only to data of its
        // own block.
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) { block(b); });
    });
}

}  // namespace zolt::forcefield
