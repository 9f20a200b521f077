// The core's output channel and interrupt check, connected to the Python host.
#pragma once

namespace zolt::py_host {

// Routes every line the core prints to sys.stdout / sys.stderr (read at each write, so
// contextlib.redirect_stdout, notebooks and logging capture see it) and lets a pending signal
// (Ctrl-C: KeyboardInterrupt) stop long work started from the main thread. Pictures of
// zolt-analyze --plot are drawn by this interpreter (sys.executable).
void install_host_hooks();

}  // namespace zolt::py_host

#include <pybind11/pybind11.h>

namespace zolt::py_host {

// Runs `body` (core work that touches no Python object) with the interpreter lock released, so
// other Python threads run meanwhile; the lock is held again when it returns or throws.
template <typename F>
auto without_gil(F&& body) -> decltype(body()) {
    pybind11::gil_scoped_release release;
    return body();
}

}  // namespace zolt::py_host
