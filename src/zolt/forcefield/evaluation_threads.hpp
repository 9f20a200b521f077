#pragma once
#include <cstddef>

namespace zolt::forcefield {

// Systems smaller than this are evaluated on the calling thread when the thread count is automatic.
inline constexpr std::size_t kParallelAtomThreshold = 1000;

// Largest worker count a force evaluation uses; larger requests are reduced to it.
inline constexpr std::size_t kMaxEvaluationThreads = 256;

// Threads from ZOLT_NUM_THREADS: its unsigned number, 0 meaning one per logical processor;
// 4 when it is unset, not valid text or not such a number.
std::size_t env_evaluation_threads();

// The thread count of one force evaluation: num_threads when not 0; otherwise 1 below
// kParallelAtomThreshold atoms and env_evaluation_threads() from there on. 1 means serial.
std::size_t evaluation_threads(std::size_t num_threads, std::size_t n_atoms);

}  // namespace zolt::forcefield
