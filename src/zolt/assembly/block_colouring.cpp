#include "zolt/assembly/block_colouring.hpp"

#include <algorithm>

namespace zolt::assembly {

BlockColouring::BlockColouring(const std::array<std::int64_t, 3>& bins, std::int64_t width) : bins_(bins) {
    for (std::size_t k = 0; k < 3; ++k) {
        // Blocks of floor(n / count) or more bins; an odd count would join two blocks of one
        // colour across the periodic face.
        std::int64_t count = bins[k] / std::max<std::int64_t>(width, 1);
        count -= count % 2;
        blocks_[k] = std::max<std::int64_t>(count, 1);
    }
}

std::size_t BlockColouring::block(const std::array<std::int64_t, 3>& bin) const {
    return static_cast<std::size_t>((along(0, bin[0]) * blocks_[1] + along(1, bin[1])) * blocks_[2] + along(2, bin[2]));
}

int BlockColouring::colour(const std::array<std::int64_t, 3>& bin) const {
    int c = 0;
    for (std::size_t k = 0; k < 3; ++k) c |= static_cast<int>(along(k, bin[k]) % 2) << k;
    return c;
}

}  // namespace zolt::assembly
