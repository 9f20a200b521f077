#pragma once
#include <cstdint>
#include <random>

namespace zolt::util {

// This thread's generator, seeded once from the operating system.
std::mt19937_64& thread_rng();

// Generator number `stream` of a family of independent generators keyed by `seed`: work split
// into streams (one per chain of a growth, say) draws the same numbers whatever thread runs it.
std::mt19937_64 stream_rng(std::uint64_t seed, std::uint64_t stream);

// Uniform double in [0, 1) from the top 53 bits of one 64-bit draw.
double uniform01(std::mt19937_64& rng = thread_rng());
// Uniform double in [lo, hi).
double uniform(double lo, double hi, std::mt19937_64& rng = thread_rng());
// Uniform integer in [0, n) for n > 0.
std::uint64_t uniform_index(std::uint64_t n, std::mt19937_64& rng = thread_rng());

}  // namespace zolt::util
