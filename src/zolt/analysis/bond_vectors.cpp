/*
 * Builds the list of bonds along the chains of a selection and evaluates their vectors in each
 * frame. select_chain_bonds uses the topology when it has bonds and otherwise links successive
 * selected atoms within a molecule; either way, bonds of one chain lie next to each other and
 * chain_start marks the borders. bond_vectors then takes an index range of that list, so callers
 * can work through it in blocks. Its frames are processed in parallel, each writing to its own
 * part of the output.
 */
#include "zolt/analysis/bond_vectors.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zolt/analysis/molecule_groups.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/log.hpp"
#include "zolt/util/parallel_loops.hpp"

namespace zolt::analysis {
namespace {

// Chains are molecules: a bond that joins two of them is taken into the chain of its lower atom,
// where it does not belong. Kept, since the ids may be what the user means, but said.
void warn_of_bonds_between_molecules(const Trajectory& t, const std::vector<std::array<std::uint64_t, 2>>& bonds,
                                     std::string_view analysis) {
    std::size_t count = 0;
    const std::array<std::uint64_t, 2>* first = nullptr;
    for (const auto& b : bonds) {
        if (t.atoms[b[0]].molecule == t.atoms[b[1]].molecule) continue;
        // The first offending bond is kept as a pointer into `bonds`, as an example for the
        // message; the rest are only counted.
        if (count++ == 0) first = &b;
    }
    if (count == 0) return;
    const auto [i, j] = *first;
    util::logger().warn("Warning: {} selected bond{} join{} two molecules (first: atom indices {} and {}, molecules {} "
                        "and {}); the {} takes each molecule as one chain, so check the molecule ids",
                        count, count == 1 ? "" : "s", count == 1 ? "s" : "", i, j, t.atoms[i].molecule,
                        t.atoms[j].molecule, analysis);
}

}  // namespace

ChainBonds select_chain_bonds(const Trajectory& t, const Selection& group, std::string_view analysis) {
    check_trajectory_shape(t);
    check_selection_bounds(group, t.n_atoms);
    const MoleculeGroups mol = split_by_molecule(t, group, analysis);
    ChainBonds out;
    if (t.bonds.empty()) {
        for (std::size_t k = 0; k < mol.size(); ++k) {
            // A start is written for each molecule, so one with fewer than two selected atoms
            // leaves an empty chain with equal start and end. The topology branch yields no empty
            // chains.
            out.chain_start.push_back(out.bonds.size());
            // The largest value means "no selected atom yet". Resetting it for each molecule
            // prevents a bond across molecules. Unselected atoms are skipped without a reset: with
            // 4, 6 and 7 selected, the bonds are (4, 6) and (6, 7).
            std::uint64_t previous = ~std::uint64_t{0};
            for (std::size_t e = mol.start[k]; e < mol.start[k + 1]; ++e) {
                if (!mol.selected[e]) continue;
                if (previous != ~std::uint64_t{0}) out.bonds.push_back({previous, mol.atoms[e]});
                previous = mol.atoms[e];
            }
        }
    } else {
        std::vector<char> chosen(t.n_atoms, 0);
        for (std::uint64_t i : group) chosen[i] = 1;
        std::vector<std::array<std::uint64_t, 2>> kept;
        for (const auto& b : t.bonds) {
            // The range tests must come first, because `chosen` has one entry per atom. A bond
            // with an index outside the trajectory is left out.
            if (b[0] < t.n_atoms && b[1] < t.n_atoms && chosen[b[0]] && chosen[b[1]]) {
                // Lower index first, so (7, 3) becomes (3, 7). This fixes the direction of the
                // vector and which atom decides the chain.
                kept.push_back({std::min(b[0], b[1]), std::max(b[0], b[1])});
            }
        }
        warn_of_bonds_between_molecules(t, kept, analysis);
        const auto molecule = [&](const std::array<std::uint64_t, 2>& b) { return t.atoms[b[0]].molecule; };
        // Sorting by molecule, then by atom pair, makes each chain contiguous. The loop below
        // relies on it, as it opens a chain wherever the molecule changes.
        std::sort(kept.begin(), kept.end(), [&](const auto& x, const auto& y) {
            return std::pair(molecule(x), x) < std::pair(molecule(y), y);
        });
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (k == 0 || molecule(kept[k]) != molecule(kept[k - 1])) out.chain_start.push_back(k);
        }
        out.bonds = std::move(kept);
    }
    // The closing entry gives the last chain an end, so chain_start is one longer than the number
    // of chains.
    out.chain_start.push_back(out.bonds.size());
    if (out.bonds.empty()) throw Error(fmt::format("The selection holds no bond for the {}", analysis));
    return out;
}

std::vector<double> bond_vectors(const Trajectory& t, const ChainBonds& bonds, std::size_t first, std::size_t last,
                                 bool unit, double* length_sum) {
    // `last` is clipped before `first`, so the unsigned difference cannot wrap. With 10 bonds, a
    // range from 8 to the maximum gives 2 bonds, and one starting at 12 gives none.
    last = std::min(last, bonds.size());
    first = std::min(first, last);
    const std::size_t n = last - first, frames = t.n_frames;
    std::vector<double> u(frames * 3 * n);
    std::vector<double> lengths(frames, 0.0);
    // No lock is needed: frame f writes only its own row of `u` and its own entry of `lengths`.
    util::parallel_each(frames, [&](std::size_t f) {
        const UnitCell cell = frame_cell(t, f);
        const double* pos = t.frame_positions(f);
        const auto at = [&](std::uint64_t i) { return Eigen::Vector3d(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]); };
        for (std::size_t k = first; k < last; ++k) {
            Eigen::Vector3d b = cell.distance_vector(at(bonds.bonds[k][1]), at(bonds.bonds[k][0]));
            const double length = b.norm();
            // Added before the division below, so the sum holds true lengths even when unit
            // vectors are returned.
            lengths[f] += length;
            if (unit) b /= length;
            std::copy_n(b.data(), 3, u.data() + (f * n + (k - first)) * 3);
        }
    });
    if (length_sum) {
        *length_sum = 0.0;
        // Added up in frame order after the parallel part, so rounding does not depend on how
        // threads were scheduled.
        for (double l : lengths) *length_sum += l;
    }
    return u;
}

}  // namespace zolt::analysis
