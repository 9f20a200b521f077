/*
 * Compiles and runs Python source text in the host interpreter, then lets the caller pick results
 * out of the dictionary it passed as locals. Python failures are rethrown as error_already_set,
 * while a missing result is a C++ InternalFault.
 */
#include "common/embedded_run.hpp"

#include "zolt/util/error.hpp"

namespace zolt::py_embedded {

void run_program(const char* source, const char* label, const py::dict& locals) {
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) throw py::error_already_set();
    py::dict globals = py::reinterpret_borrow<py::dict>(PyModule_GetDict(main));
    if (!globals.contains("__builtins__")) globals["__builtins__"] = py::handle(PyEval_GetBuiltins());

    py::object code = py::reinterpret_steal<py::object>(Py_CompileString(source, label, Py_file_input));
    if (!code) throw py::error_already_set();
    // With separate globals and locals, top-level names land in `locals`, but functions the
    // program defines look up their free names in `globals` and do not see them.
    py::object result = py::reinterpret_steal<py::object>(PyEval_EvalCode(code.ptr(), globals.ptr(), locals.ptr()));
    if (!result) throw py::error_already_set();
}

py::object output(const py::dict& locals, const char* name) {
    if (!locals.contains(name)) throw InternalFault(std::string("embedded program left no '") + name + "'");
    return locals[name];
}

}  // namespace zolt::py_embedded
