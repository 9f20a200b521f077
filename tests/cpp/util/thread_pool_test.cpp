/*
 * Pins how ZOLT_NUM_THREADS is read and that pools, once created, are reused.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "zolt/util/thread_pool.hpp"

using namespace zolt;

TEST(ThreadPool, EnvironmentRules) {
    struct Case { const char* value; std::optional<std::size_t> expected; };
    // Unset gives no value, while a set but unusable text gives 0, so callers can tell the two
    // apart.
    const Case cases[] = {{nullptr, std::nullopt}, {"3", 3}, {"+2", 2}, {"0", 0}, {"abc", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        if (c.value) setenv("ZOLT_NUM_THREADS", c.value, 1);
        else unsetenv("ZOLT_NUM_THREADS");
        EXPECT_EQ(util::env_thread_count(), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("ZOLT_NUM_THREADS");
}

TEST(ThreadPool, GlobalPoolIsCreatedOnceAndSizedPoolsAreExact) {
    // Other tests of this process may have created the pool already; its size never changes.
    util::create_global_pool(3);
    const std::size_t size = util::global_pool_size();
    // The request differs from the current size, so the refusal and the unchanged size show that
    // an existing pool is not resized.
    EXPECT_FALSE(util::create_global_pool(size + 2));
    EXPECT_EQ(util::global_pool_size(), size);
    EXPECT_EQ(util::sized_pool(2).max_concurrency(), 2);
    // Equal addresses mean that repeated requests for one size share a pool.
    EXPECT_EQ(&util::sized_pool(2), &util::sized_pool(2));
}
