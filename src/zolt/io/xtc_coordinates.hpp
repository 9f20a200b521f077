#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolt::io {

// The integer coordinates of an XTC frame's compressed block: `n_atoms` triples, each the
// coordinate times the frame's precision, rounded. The block packs the first atom of each run
// in the bits needed for [minint, maxint] per axis, then runs of close neighbours as small
// offsets from the atom before, with a bit width that adapts from run to run (the table of
// "magic" sizes), and the first two atoms of a run swapped (water: O after its first H).
// Throws zolt::Error (without a file name) when the block is shorter than its bits, its sizes
// are out of range, a coordinate falls outside [minint, maxint], or the atoms end before its
// last byte.
struct XtcBlock {
    std::array<std::int32_t, 3> minint{}, maxint{};
    std::int32_t smallidx = 0;
    const unsigned char* bytes = nullptr;
    std::size_t n_bytes = 0;
};

void decode_xtc_coordinates(const XtcBlock& block, std::size_t n_atoms, std::vector<std::int32_t>& out);

}  // namespace zolt::io
