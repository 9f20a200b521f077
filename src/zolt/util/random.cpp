/*
 * Supplies Mersenne Twister generators, one per thread or one per seed and stream, and derives
 * uniform numbers from them.
 */
#include "zolt/util/random.hpp"

namespace zolt::util {

std::mt19937_64& thread_rng() {
    thread_local std::mt19937_64 rng = [] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }();
    return rng;
}

std::mt19937_64 stream_rng(std::uint64_t seed, std::uint64_t stream) {
    const auto low = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
    const auto high = [](std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); };
    // seed_seq keeps 32 bits of each value, so both halves are passed separately; otherwise seeds
    // differing only in their high half would coincide.
    std::seed_seq seq{low(seed), high(seed), low(stream), high(stream)};
    return std::mt19937_64(seq);
}

// The largest result is (2^53 - 1) / 2^53, so 1 is never returned.
double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double uniform(double lo, double hi, std::mt19937_64& rng) { return lo + (hi - lo) * uniform01(rng); }

std::uint64_t uniform_index(std::uint64_t n, std::mt19937_64& rng) {
    // The distribution includes both bounds, hence n - 1.
    std::uniform_int_distribution<std::uint64_t> dist(0, n - 1);
    return dist(rng);
}

}  // namespace zolt::util
