#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zolt::assembly {

// The bins of a periodic grid cut into blocks of whole bins, at least `width` bins across along
// every axis that has room for two, and the blocks coloured as a three-dimensional checkerboard
// (8 colours; an even number of blocks per axis keeps the pattern across the periodic faces).
// Two bins of one colour in different blocks lie more than `width` bins apart along some axis,
// so work that reads and writes only bins within a and b of its own bin, a + b <= width, never
// meets other such work of its colour in another block.
class BlockColouring {
public:
    static constexpr int kColours = 8;

    BlockColouring(const std::array<std::int64_t, 3>& bins, std::int64_t width);

    const std::array<std::int64_t, 3>& blocks() const { return blocks_; }
    std::size_t block_count() const { return static_cast<std::size_t>(blocks_[0] * blocks_[1] * blocks_[2]); }
    // The block of a bin (bin coordinates) as one number, and its colour in [0, kColours).
    std::size_t block(const std::array<std::int64_t, 3>& bin) const;
    int colour(const std::array<std::int64_t, 3>& bin) const;

private:
    std::int64_t along(std::size_t axis, std::int64_t bin) const { return bin * blocks_[axis] / bins_[axis]; }

    std::array<std::int64_t, 3> bins_, blocks_;
};

}  // namespace zolt::assembly
