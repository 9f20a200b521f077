#pragma once
#include <functional>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/uff_optimizer_report.hpp"
#include "zolt/forcefield/sliding_window.hpp"
#include "zolt/forcefield/typed_system.hpp"

namespace zolt::forcefield {

// Words that end a run and label its last progress line and the closing report.
inline constexpr std::string_view kStatusFmaxConverged = "Fmax-Conv";
inline constexpr std::string_view kStatusFrmsConverged = "FRMS-Conv";
inline constexpr std::string_view kStatusEnergyStalled = "E-Stalled";
inline constexpr std::string_view kStatusMaxIterations = "Max-Iter";

// The state of one FIRE run: velocities, time step, mixing and the convergence windows.
struct FireState {
    std::vector<Eigen::Vector3d> velocities;
    double dt = 0.01;     // time step of unit-mass dynamics
    double alpha = 0.15;  // velocity mixing factor
    std::size_t positive_steps = 0;  // consecutive steps with positive power
    SlidingWindow fmax;
    SlidingWindow frms;
    SlidingWindow energy_change;  // |E - E_previous| / N per iteration
    double previous_energy = 0.0;
    std::chrono::steady_clock::time_point start;

    FireState(std::size_t atoms, std::size_t history_size)
        : velocities(atoms, Eigen::Vector3d::Zero()),
          fmax(history_size),
          frms(history_size),
          energy_change(history_size),
          start(std::chrono::steady_clock::now()) {}
};

// Sums over the atoms' forces: the largest and the summed squared force, and the power
// sum F . v with the run's velocities.
struct ForceSums {
    double max_sq = 0.0, sum_sq = 0.0, power = 0.0;
};

struct Convergence {
    bool converged = false;
    std::string_view status;  // empty unless converged
};

// How a minimisation ended: the stop reason, the iterations run, and the energy and largest
// force at the final positions.
struct RelaxOutcome {
    std::string_view status = kStatusMaxIterations;
    std::size_t iterations = 0;
    double energy = 0.0;        // kcal/mol
    double fmax = 0.0;          // kcal/mol/Å
    std::size_t abnormal_bonds = 0;  // longer than 1.3 times their natural length
};

// FIRE minimisation of a force-field system, with an optional progress report on the log.
struct UffOptimizer {
    std::size_t max_iterations = 1000;  // 0 performs no iteration
    double threshold = 1.0;             // force threshold, kcal/mol/Å
    std::size_t num_threads = 0;        // force-evaluation threads; 0 is automatic
    double cutoff = 6.0;                // non-bonded cutoff, Å
    std::size_t history_size = 10;      // window of the convergence tests, at least 1
    double max_step = 0.2;              // largest displacement of an atom per step, Å
    bool verbose = false;               // print the header, progress lines and closing report
    // Called with (iteration, energy, Fmax) at most once per heartbeat_interval while the run
    // goes on, so that a caller can show life during long quiet runs. Empty: never called.
    std::function<void(std::size_t, double, double)> heartbeat;
    std::chrono::milliseconds heartbeat_interval{2000};

    // Relaxes the system in place: positions move (wrapped into a periodic cell) and every atom's
    // force holds the evaluation at the final positions (none when max_iterations is 0). Throws zolt::Error for a history_size of
    // 0, a cutoff that is not a positive number, a negative or non-finite threshold, a position
    // that is not finite, and
    // when the energy or the forces stop being finite (the positions are then left unusable).
    RelaxOutcome optimize(TypedSystem& system) const;

    // Throws zolt::Error when the settings cannot run (history_size 0, cutoff not positive, threshold negative).
    void check_settings() const;

    // Converged when the window averages of Fmax or FRMS are below the threshold tests, or the
    // mean energy change per atom has stalled below 1e-7 kcal/mol.
    Convergence check_convergence(const FireState& state) const;

    // One FIRE step with the forces held by the atoms.
    void fire_update(TypedSystem& system, FireState& state) const;
    // The same with the power F . v already summed (force_sums).
    void fire_update(TypedSystem& system, FireState& state, double power) const;

    // The sums of the forces the atoms hold, summed block by block (kAtomBlock atoms each) and
    // the blocks in order, so that the result does not depend on the thread count.
    ForceSums force_sums(const TypedSystem& system, const FireState& state) const;

    // Runs work(begin, end) over the blocks [k kAtomBlock, (k + 1) kAtomBlock) covering atoms
    // [0, n): on the calling thread, or split over the evaluation's threads (each atom's work
    // depends on that atom alone).
    static constexpr std::size_t kAtomBlock = 4096;
    void for_each_atom_block(std::size_t n, const std::function<void(std::size_t, std::size_t)>& work) const;

    void print_header(const TypedSystem& system) const;
    // Reports the outcome of the run: the energy of the final positions and the abnormal bonds
    // come from the caller's last evaluation.
    void print_footer(const TypedSystem& system, const FireState& state, std::string_view status,
                      std::size_t last_iteration, double energy, const std::vector<AbnormalBond>& abnormal) const;
};

}  // namespace zolt::forcefield
