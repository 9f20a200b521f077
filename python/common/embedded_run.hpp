// Runs a Python program kept as text inside the module (python/embedded/*.py) in the host
// interpreter: globals are the main module's namespace, locals a fresh dictionary that carries
// the inputs in and the outputs out, so nothing the program defines is left behind.
#pragma once
#include <pybind11/pybind11.h>

namespace zolt::py_embedded {

namespace py = pybind11;

// Compiles `source` (reported as `label` in tracebacks) and runs it with `locals`; a Python
// exception raised by the program propagates unchanged.
void run_program(const char* source, const char* label, const py::dict& locals);

// The value the program left under `name`; an internal fault when it left none.
py::object output(const py::dict& locals, const char* name);

}  // namespace zolt::py_embedded
