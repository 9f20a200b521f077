#pragma once
#include <cstdint>
#include <random>

namespace zolt::util {

// This thread's generator, seeded once from the operating system.
std::mt19937_64& thread_rng();

// Uniform double in [0, 1) from the top 53 bits of one 64-bit draw.
double uniform01();
// Uniform double in [lo, hi).
double uniform(double lo, double hi);
// Uniform integer in [0, n) for n > 0.
std::uint64_t uniform_index(std::uint64_t n);

}  // namespace zolt::util
