// The minimiser's report (UffOptimizer::print_header and print_footer, one log event per line)
// and the measures it prints.
#include "zolt/forcefield/uff_optimizer_report.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/evaluation_threads.hpp"
#include "zolt/forcefield/uff_optimizer.hpp"
#include "zolt/util/duration.hpp"
#include "zolt/util/log.hpp"

namespace zolt::forcefield {
namespace {

const std::string kRule(80, '-');
constexpr std::string_view kSeparator = " | ";

// Pair of "Label:" fields as in the header: label left 10, a space, value left 10.
template <typename A, typename B>
std::string header_fields(std::string_view label_a, const A& a, std::string_view label_b, const B& b) {
    // The widths are minimums: a longer value pushes the rest of the row to the right and is not
    // cut.
    return fmt::format("{:<10} {:<10}{}{:<10} {:<10}", label_a, a, kSeparator, label_b, b);
}

}  // namespace

std::string format_energy(double energy) {
    // The negated comparison sends NaN to the fixed form as well, so only large magnitudes and
    // infinities go on.
    if (!(std::abs(energy) >= 1e10)) return fmt::format("{:.4f}", energy);
    // Magnitudes of 1e10 and more have a positive two-or-more-digit exponent: drop its "+".
    std::string text = fmt::format("{:.4e}", energy);
    // 12345678901 is formatted as "1.2346e+10" and becomes "1.2346e10". An infinity has no
    // exponent, so the search finds nothing and the text stays as it is.
    if (const auto plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    return text;
}

std::string progress_line(std::size_t iteration, double fmax, double frms, double energy, std::string_view status) {
    // The energy arrives as text because its notation varies; it is right-aligned in 16 columns
    // either way.
    return fmt::format("{:>6}{}{:>14.4f}{}{:>14.4f}{}{:>16}{}{:<10}", iteration, kSeparator, fmax, kSeparator, frms,
                       kSeparator, format_energy(energy), kSeparator, status);
}

// Searches in two passes: the cell grid handles the usual case of a pair within the cutoff, and a
// scan over all pairs runs only when the grid finds none. Both passes feed the same consider
// function, which holds the best pair so far.
ClosestPair closest_pair(const TypedSystem& system, double cutoff) {
    const std::size_t n = system.atoms.size();
    ClosestPair best{0, 0, std::numeric_limits<double>::max()};
    const auto consider = [&](std::size_t i, std::size_t j) {
        const double d = system.cell.distance_vector(system.atoms[i].position, system.atoms[j].position).norm();
        // The grid meets pairs in bin order, not index order, so equal distances are decided by
        // the smaller i and then the smaller j. The result then does not depend on the order of
        // the visits.
        if (d < best.distance || (d == best.distance && (i < best.i || (i == best.i && j < best.j)))) best = {i, j, d};
    };
    // Every pair closer than the cutoff is met by the grid's pair search; look there first.
    std::vector<Eigen::Vector3d> positions;
    positions.reserve(n);
    for (const auto& atom : system.atoms) positions.push_back(atom.position);
    const CellList list = CellList::build(positions, system.cell, cutoff);
    list.grid().for_each_pair(0, list.grid().bin_count(), cutoff,
                              [&](std::size_t i, std::size_t j, const Eigen::Vector3d&, double) {
                                  // The grid may hand over a pair in either order; sorting it
                                  // keeps i < j for the tie rule.
                                  consider(std::min(i, j), std::max(i, j));
                              });
    // Only a distance strictly below the cutoff settles the search. At or beyond it, a pair the
    // grid did not visit could be as close or closer.
    if (best.distance < cutoff) return best;
    // No pair within the cutoff: scan all pairs.
    best = {0, 0, std::numeric_limits<double>::max()};
    // The cost grows with the square of n. With fewer than two atoms nothing is considered and the
    // starting value is returned.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) consider(i, j);
    }
    return best;
}

void UffOptimizer::print_header(const TypedSystem& system) const {
    auto& log = util::logger();
    bool charged = false;
    // Charges of magnitude 1e-12 or less count as zero, so rounding residue does not show as
    // active charges.
    for (const auto& atom : system.atoms) charged = charged || std::abs(atom.charge) > 1e-12;
    log.info("\n{:=^80}", " varkelite v1.0.7 ");
    log.info(header_fields("Atoms:", system.atoms.size(), "Bonds:", system.bonds.size()));
    log.info("{} kcal/mol/Å", header_fields("Cutoff:", fmt::format("{:.1f}", cutoff), "Threshold:",
                                             fmt::format("{:.4f}", threshold)));
    // Shows the thread count that for_each_atom_block also works out, not the raw setting, where 0
    // means automatic.
    log.info(header_fields("Threads:", evaluation_threads(num_threads, system.atoms.size()), "Charges:",
                           charged ? "Active (Wolf)" : "Inactive"));
    log.info(header_fields("Max Iter:", max_iterations, "", ""));
    log.info(kRule);
    log.info("{:<6}{}{:<14}{}{:<14}{}{:<16}{}{:<10}", "", kSeparator, "Fmax", kSeparator, "FRMS", kSeparator,
             "Total E", kSeparator, "");
    log.info("{:<6}{}{:<14}{}{:<14}{}{:<16}{}{:<10}", "Iter", kSeparator, "(kcal/mol/Å)", kSeparator, "(kcal/mol/Å)",
             kSeparator, "(kcal/mol)", kSeparator, "Status");
    log.info(kRule);
}

// Compares each bond's minimum-image length with a reference length. The reference comes from the
// system's model when it has one, otherwise from the atoms' UFF parameters and the bond order; the
// two sources are never mixed.
std::vector<AbnormalBond> abnormal_bonds(TypedSystem& system) {
    std::vector<AbnormalBond> abnormal;
    if (system.model) {
        // The model's own equilibrium lengths.
        for (const HarmonicBond& b : system.model->bonds) {
            const auto [i, j] = b.atoms;
            const double d = system.cell.distance_vector(system.atoms[i].position, system.atoms[j].position).norm();
            // With r0 = 1.5 the limit is 1.95, and a bond of exactly that length is still
            // accepted.
            if (d > 1.3 * b.r0) abnormal.push_back({i, j, d, b.r0});
        }
        return abnormal;
    }
    const auto& params = system.atom_params();
    for (const TypedBond& b : system.bonds) {
        // Without parameters for both ends there is no natural length to compare with, so the bond
        // is passed over.
        if (params[b.i] == nullptr || params[b.j] == nullptr) continue;
        const double r0 = natural_bond_length(*params[b.i], *params[b.j], b.order);
        const double d = system.cell.distance_vector(system.atoms[b.i].position, system.atoms[b.j].position).norm();
        if (d > 1.3 * r0) abnormal.push_back({b.i, b.j, d, r0});
    }
    return abnormal;
}

void UffOptimizer::print_footer(const TypedSystem& system, const FireState& state, std::string_view status,
                                std::size_t last_iteration, double energy,
                                const std::vector<AbnormalBond>& abnormal) const {
    // Taken before the closest-pair search, so that search does not count. The time runs from the
    // construction of FireState and includes the caller's last evaluation.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - state.start);
    const ClosestPair closest = closest_pair(system, cutoff);

    auto& log = util::logger();
    log.info(kRule);
    log.info("=== Optimization Finished ===");
    log.info("Reason: {:<20}", status);
    // last_iteration is zero-based; adding 1 gives the step count and keeps the divisor above zero
    // when no iteration ran.
    const auto per_step = elapsed / static_cast<std::int64_t>(last_iteration + 1);
    log.info("Total Time: {:<10} (Avg: {} / step)", util::format_duration(elapsed, 3),
             util::format_duration(per_step, 3));
    log.info("Final Energy: {:<15} kcal/mol", format_energy(energy));
    log.info("Final Fmax:   {:<15.4f} kcal/mol/Å", state.fmax.newest());
    log.info("Final FRMS:   {:<15.4f} kcal/mol/Å", state.frms.newest());
    // Indices are zero-based inside the program and printed from 1, here and in the bond lines
    // below.
    log.info("Min Distance: {:<15.4f} Å (Atoms {} and {})", closest.distance, closest.i + 1, closest.j + 1);
    if (!abnormal.empty()) {
        log.warn("!!! ABNORMAL BONDS DETECTED ({} total) !!!", abnormal.size());
        // Lists the first three in bond order, which need not be the longest. Five abnormal bonds
        // give three lines and "2 more".
        for (std::size_t k = 0; k < abnormal.size() && k < 3; ++k) {
            const AbnormalBond& b = abnormal[k];
            // The deviation is relative to the natural length: 2.1 against 1.5 gives 40.0%.
            log.warn("  Bond {}-{} : Length {:.4f} Å (Equiv: {:.4f} Å, Dev: {:.1f}%)", b.i + 1, b.j + 1, b.length,
                     b.natural, (b.length / b.natural - 1.0) * 100.0);
        }
        if (abnormal.size() > 3) log.warn("  ... and {} more abnormal bonds.", abnormal.size() - 3);
    }
    log.info("{}\n", kRule);
}

}  // namespace zolt::forcefield
