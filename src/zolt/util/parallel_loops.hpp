#pragma once
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "zolt/util/thread_pool.hpp"

namespace zolt::util {

// Runs body(index) for every index in [0, n) on the process-wide pool.
template <typename Body>
void parallel_each(std::size_t n, const Body& body) {
    if (n == 0) return;
    global_pool().execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t) body(t);
        });
    });
}

// The sum of term(index) over [0, n) on the process-wide pool. The split into partial sums
// depends only on n, so the result is the same on every run and every pool size.
template <typename T, typename Term>
T parallel_sum(std::size_t n, const T& zero, const Term& term) {
    if (n == 0) return zero;
    constexpr std::size_t kGrain = 1024;
    T total = zero;
    global_pool().execute([&] {
        total = tbb::parallel_deterministic_reduce(
            tbb::blocked_range<std::size_t>(0, n, kGrain), zero,
            [&](const tbb::blocked_range<std::size_t>& range, T partial) {
                for (std::size_t t = range.begin(); t != range.end(); ++t) partial += term(t);
                return partial;
            },
            [](const T& a, const T& b) { return T(a + b); });
    });
    return total;
}

}  // namespace zolt::util
