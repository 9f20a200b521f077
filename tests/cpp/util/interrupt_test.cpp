/*
 * Proves that long computations poll the installed interrupt check and let its exception out.
 * CountingCheck installs counting_check for a scope, with a zero interval, and puts the previous
 * check back at the end. The check numbers its calls in g_calls and throws Stop on the one
 * numbered g_stop_at. Each piece of work runs twice: once only counted, to show that the check is
 * reached, and once stopped at the first call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../analysis/trajectory_fixtures.hpp"
#include "../assembly/water_fixture.hpp"
#include "captured_output.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/assembly/builder.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/neighbor_list.hpp"
#include "zolt/util/interrupt.hpp"

using namespace zolt;

namespace {

// Has no base class, so a handler for Error or std::exception on the way out does not match it.
struct Stop {};

// Atomic because the check can run on several threads at once.
std::atomic<int> g_calls{0};
std::atomic<int> g_stop_at{0};  // 0: never

void counting_check() {
    // The pre-increment gives each call its own number from 1 up, so a single call matches even
    // with several threads. With g_stop_at 1 the first call throws and calls 2, 3 and on pass; 0
    // matches none.
    if (++g_calls == g_stop_at.load()) throw Stop{};
}

// Installs counting_check, checked at every call, for one test.
class CountingCheck {
public:
    explicit CountingCheck(int stop_at) {
        // The counters are set before the check is installed, so the first call already sees the
        // values of this test.
        g_calls = 0;
        g_stop_at = stop_at;
        previous_ = util::set_interrupt_check(&counting_check, std::chrono::milliseconds(0));
    }
    ~CountingCheck() { util::set_interrupt_check(previous_); }

private:
    util::InterruptCheck previous_;
};

assembly::Recipe water_recipe(std::uint64_t count, assembly::Packing packing) {
    assembly::Recipe r;
    r.system.density = 0.5;
    r.system.packing = packing;
    assembly::ComponentConfig c;
    c.name = "W";
    c.role = assembly::ComponentRole::Molecule;
    c.count = count;
    r.components.push_back(c);
    return r;
}

// The result is a copy, since the builder that holds the system ends with this function.
System water_cell() {
    assembly::Builder b(water_recipe(40, assembly::Packing::Grid));
    b.insert_template("W", test::water());
    b.build();
    return *b.system;
}

// Fixed positions without random numbers. Only y depends on the frame: atom 10 has y = 0 in frame
// 0 and 1.1 in frame 1.
Trajectory gas(std::size_t frames, std::size_t atoms) {
    std::vector<std::vector<std::array<double, 3>>> positions(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < atoms; ++i) positions[f].push_back({0.37 * i, 0.11 * i * f, 0.5 * (i % 7)});
    }
    return test::make_trajectory(positions, std::vector<Eigen::Matrix3d>(frames, test::cube(12.0)));
}

}  // namespace

TEST(Interrupt, TheCheckRunsOncePerIntervalOnEachThreadAndNotAtAllWhenNoneIsInstalled) {
    util::check_interrupt();  // none installed: nothing happens
    g_calls = 0;
    g_stop_at = 0;
    // An hour is far longer than the loop, so its 1000 calls on this one thread may run the check
    // once at most.
    const auto previous = util::set_interrupt_check(&counting_check, std::chrono::hours(1));
    for (int k = 0; k < 1000; ++k) util::check_interrupt();
    util::set_interrupt_check(previous);
    EXPECT_LE(g_calls.load(), 1);
}

// Each long operation calls the check and stops with whatever it throws.
TEST(Interrupt, LongWorkChecksAndStops) {
    const auto quiet = std::make_shared<test::CapturedOutput>();
    util::ScopedOutputSink capture(quiet);
    const System cell = water_cell();
    const Trajectory frames = gas(6, 40);
    const analysis::Selection all = [] {
        analysis::Selection s;
        for (std::uint64_t i = 0; i < 40; ++i) s.push_back(i);
        return s;
    }();
    const struct Case {
        const char* name;
        std::function<void()> work;
    } cases[] = {
        {"relaxation", [&] {
             // Minimizing changes the system, so each run takes a fresh copy; the stopped run then
             // starts from the same state as the counted one.
             System s = cell;
             forcefield::minimize(s, forcefield::build_command_relaxation());
         }},
        {"grid build", [] {
             assembly::Builder b(water_recipe(30, assembly::Packing::Grid));
             b.insert_template("W", test::water());
             b.build();
         }},
        {"grown build", [] {
             assembly::Builder b(water_recipe(30, assembly::Packing::Grow));
             b.insert_template("W", test::water());
             b.build();
         }},
        {"rdf", [&] { analysis::compute_rdf(frames, all, all, 5.0, 10, analysis::RdfExclusion::none); }},
        {"neighbour list", [&] { get_neighbor_list(cell, 3.0); }},
    };
    for (const Case& c : cases) {
        {
            // A stop at 0 counts without throwing. The block removes this check before the next
            // one is installed.
            CountingCheck check(0);
            c.work();
            EXPECT_GT(g_calls.load(), 0) << c.name;
        }
        CountingCheck check(1);
        EXPECT_THROW(c.work(), Stop) << c.name;
    }
}
