// The checkerboard of blocks that lets chain ends far apart grow at once: checked against the
// property it promises, bin pair by bin pair.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "zolt/assembly/block_colouring.hpp"

using zolt::assembly::BlockColouring;

namespace {

// Bins apart along an axis of n bins, the short way round the periodic face.
std::int64_t cyclic_gap(std::int64_t a, std::int64_t b, std::int64_t n) {
    const std::int64_t d = std::abs(a - b) % n;
    return std::min(d, n - d);
}

}  // namespace

TEST(BlockColouring, BinsOfOneColourInOtherBlocksLieMoreThanTheWidthApart) {
    struct Case {
        std::array<std::int64_t, 3> bins;
        std::int64_t width;
        std::array<std::int64_t, 3> blocks;  // floor(n / width), rounded down to even, at least 1
    };
    const Case cases[] = {
        {{10, 7, 12}, 3, {2, 2, 4}},
        {{23, 9, 16}, 5, {4, 1, 2}},  // 9 / 5 = 1 block: the axis takes no part in the colours
        {{17, 17, 4}, 2, {8, 8, 2}},
        {{6, 6, 6}, 4, {1, 1, 1}},    // one block: one colour, no concurrency
    };
    for (const Case& c : cases) {
        const BlockColouring colouring(c.bins, c.width);
        EXPECT_EQ(colouring.blocks(), c.blocks);
        std::vector<std::array<std::int64_t, 3>> all;
        for (std::int64_t x = 0; x < c.bins[0]; ++x) {
            for (std::int64_t y = 0; y < c.bins[1]; ++y) {
                for (std::int64_t z = 0; z < c.bins[2]; ++z) all.push_back({x, y, z});
            }
        }
        std::map<std::size_t, int> colour_of_block;
        std::size_t checked = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::size_t block = colouring.block(all[i]);
            const int colour = colouring.colour(all[i]);
            ASSERT_LT(block, colouring.block_count());
            ASSERT_GE(colour, 0);
            ASSERT_LT(colour, BlockColouring::kColours);
            // A block has one colour.
            const auto [it, fresh] = colour_of_block.emplace(block, colour);
            EXPECT_EQ(it->second, colour);
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                if (colouring.colour(all[j]) != colour || colouring.block(all[j]) == block) continue;
                bool apart = false;
                for (std::size_t k = 0; k < 3; ++k) apart |= cyclic_gap(all[i][k], all[j][k], c.bins[k]) > c.width;
                EXPECT_TRUE(apart) << "bins " << i << " and " << j;
                ++checked;
            }
        }
        EXPECT_EQ(colour_of_block.size(), colouring.block_count());
        if (colouring.block_count() >= 16) EXPECT_GT(checked, 0u);
    }
}
