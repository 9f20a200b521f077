#include "zolt/util/thread_pool.hpp"

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::util {
namespace {

std::mutex g_mutex;
std::unique_ptr<tbb::task_arena> g_pool;
std::map<std::size_t, std::unique_ptr<tbb::task_arena>> g_sized;
std::unique_ptr<tbb::global_control> g_limit;
std::size_t g_limit_value = 0;

// TBB caps all arenas together at the processor count by default; lift the cap so that an
// arena of N really runs N threads. The cap only bounds the threads TBB may start on demand.
void allow_parallelism(std::size_t n) {
    const std::size_t wanted = std::max<std::size_t>(n, 64) + 1;  // the workers plus a calling thread
    if (wanted <= g_limit_value) return;
    g_limit.reset();  // several live controls apply their minimum
    g_limit_value = wanted;
    g_limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, g_limit_value);
}

std::unique_ptr<tbb::task_arena> make_arena(std::size_t workers) {
    allow_parallelism(workers);
    // One slot is kept for the thread that calls execute(), so the arena asks TBB for workers - 1 workers.
    auto arena = std::make_unique<tbb::task_arena>(static_cast<int>(workers), 1);
    arena->initialize();
    return arena;
}

// Runs one task per worker that waits for all the others, so every thread has started.
void warm_up(tbb::task_arena& arena, std::size_t workers) {
    std::atomic<std::size_t> arrived{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    arena.execute([&] {
        tbb::parallel_for(std::size_t{0}, workers, std::size_t{1}, [&](std::size_t) {
            arrived.fetch_add(1);
            while (arrived.load() < workers && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }, tbb::static_partitioner{});
    });
}

}  // namespace

std::size_t logical_processors() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::optional<std::size_t> env_thread_count() {
    const char* raw = std::getenv("ZOLT_NUM_THREADS");
    if (raw == nullptr || find_invalid_utf8(raw)) return std::nullopt;
    const std::optional<std::uint64_t> n = env_thread_number();
    return n && *n > 0 && *n <= 4096 ? static_cast<std::size_t>(*n) : 0;
}

std::optional<std::uint64_t> env_thread_number() {
    const char* raw = std::getenv("ZOLT_NUM_THREADS");
    if (raw == nullptr) return std::nullopt;
    const std::string_view value(raw);
    if (find_invalid_utf8(value)) return std::nullopt;
    try {
        return parse_u64(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool create_global_pool(std::size_t workers) {
    std::lock_guard lock(g_mutex);
    if (g_pool) return false;
    if (workers == 0) workers = 1;
    g_pool = make_arena(workers);
    warm_up(*g_pool, workers);
    return true;
}

tbb::task_arena& global_pool() {
    {
        std::lock_guard lock(g_mutex);
        if (g_pool) return *g_pool;
    }
    const auto env = env_thread_count();
    create_global_pool(env && *env > 0 ? *env : logical_processors());
    return *g_pool;
}

std::size_t global_pool_size() { return static_cast<std::size_t>(global_pool().max_concurrency()); }

void init_global_pool_at_import() {
    if (!env_thread_count()) create_global_pool(4);
}

tbb::task_arena& sized_pool(std::size_t workers) {
    if (workers == 0) workers = 1;
    std::lock_guard lock(g_mutex);
    auto& slot = g_sized[workers];
    if (!slot) slot = make_arena(workers);
    return *slot;
}

}  // namespace zolt::util
