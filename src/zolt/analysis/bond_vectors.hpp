#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::analysis {

// The bonds of a selection, chain by chain: with a topology, its bonds whose two atoms are
// selected; without one, consecutive selected atoms of one molecule (a linear chain numbered
// from end to end). Within a chain (molecule) bonds run in order of their first atom.
struct ChainBonds {
    std::vector<std::array<std::uint64_t, 2>> bonds;  // atom indices (i, j), the vector is x_j - x_i
    std::vector<std::size_t> chain_start;             // bonds of chain c: [chain_start[c], chain_start[c + 1])
    std::size_t size() const { return bonds.size(); }
};

// Topology bonds between two molecules are kept (in the chain of their lower atom) with a
// warning through the logger. Throws zolt::Error as split_by_molecule does, and when the
// selection holds no bond.
ChainBonds select_chain_bonds(const Trajectory& trajectory, const Selection& group, std::string_view analysis);

// Bond vectors (minimum image, so bonds must be shorter than half the cell) of bonds
// first .. last - 1, frame by frame: F rows of 3 (last - first) values. With `unit` they are
// divided by their lengths, whose sum over all frames and bonds goes to `length_sum`.
std::vector<double> bond_vectors(const Trajectory& trajectory, const ChainBonds& bonds, std::size_t first,
                                 std::size_t last, bool unit, double* length_sum = nullptr);

}  // namespace zolt::analysis
