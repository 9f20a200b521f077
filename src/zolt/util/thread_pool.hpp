#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <tbb/task_arena.h>

namespace zolt::util {

// Worker count asked for by ZOLT_NUM_THREADS, read in this one place.
// nullopt when the variable is absent or not valid text; 0 when it is present but
// not a positive whole number (the caller then chooses its fallback).
std::optional<std::size_t> env_thread_count();

// The number ZOLT_NUM_THREADS holds (an unsigned decimal, optionally with "+"), 0 included;
// nullopt when the variable is absent, not valid text or not such a number.
std::optional<std::uint64_t> env_thread_number();

std::size_t logical_processors();

// The process-wide pool: one arena, created once, never resized.
// global_pool() creates it on first use, sized by ZOLT_NUM_THREADS (per logical processor
// when the variable is absent).
tbb::task_arena& global_pool();

// Creates the process-wide pool with `workers` threads unless it already exists; returns
// false when it existed. Waits until the pool's workers have started.
bool create_global_pool(std::size_t workers);

// Size of the process-wide pool, creating it on first use.
std::size_t global_pool_size();

// Sets up the pool at import: with ZOLT_NUM_THREADS absent, 4 workers now; otherwise
// nothing now, and the variable decides on first use.
void init_global_pool_at_import();

// An arena of exactly `workers` threads, kept per size for reuse (the force evaluation's own pools).
tbb::task_arena& sized_pool(std::size_t workers);

}  // namespace zolt::util
