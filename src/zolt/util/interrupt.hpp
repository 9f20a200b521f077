#pragma once
// Stopping long work on request. Long loops call check_interrupt() at coarse steps (an
// iteration, a placed molecule, a frame); a host installs the check that decides, and that
// check throws whatever exception it wants the work to stop with. Work stopped this way leaves
// its inputs partly changed: callers that must keep them run it on a copy.
#include <chrono>

namespace zolt::util {

// The host's check: returns when the work may go on, throws to stop it. Called from worker
// threads too, so it must be safe to call from any thread.
using InterruptCheck = void (*)();

// Installs `check` (nullptr: none), to run at most once per `interval` on each thread, and
// returns the check it replaces.
InterruptCheck set_interrupt_check(InterruptCheck check,
                                   std::chrono::milliseconds interval = std::chrono::milliseconds(50));

// Runs the installed check when its interval has passed on this thread; costs one clock read
// otherwise, so it may sit in loops of a few microseconds.
void check_interrupt();

}  // namespace zolt::util
