/*
 * Settles the thread count from an explicit request, the system size or the environment, in that
 * order.
 */
#include "zolt/forcefield/evaluation_threads.hpp"

#include <algorithm>

#include "zolt/util/thread_pool.hpp"

namespace zolt::forcefield {

std::size_t env_evaluation_threads() {
    const auto n = util::env_thread_number();
    if (!n) return 4;
    if (*n == 0) return util::logical_processors();
    // The minimum is taken in 64 bits, before the narrowing cast.
    return static_cast<std::size_t>(std::min<std::uint64_t>(*n, kMaxEvaluationThreads));
}

std::size_t evaluation_threads(std::size_t num_threads, std::size_t n_atoms) {
    if (num_threads != 0) return std::min(num_threads, kMaxEvaluationThreads);
    return n_atoms < kParallelAtomThreshold ? 1 : env_evaluation_threads();
}

}  // namespace zolt::forcefield
