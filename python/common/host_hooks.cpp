#include "common/host_hooks.hpp"

#include <memory>

#include <pybind11/pybind11.h>
#include <pythread.h>

#include "zolt/cli/plot_table.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/output.hpp"

namespace zolt::py_host {

namespace py = pybind11;

namespace {

// Signals are delivered to the interpreter's main thread only; other threads never look.
unsigned long g_main_thread = 0;

PyObject* python_stream(util::Stream stream) {
    return PySys_GetObject(stream == util::Stream::out ? "stdout" : "stderr");  // borrowed, may be null
}

// A failed write must not stop the work: the error is reported as unraisable, except an
// interrupt, which is requested again so that the next check stops the work.
void set_aside(py::error_already_set& e) {
    if (e.matches(PyExc_KeyboardInterrupt)) {
        PyErr_SetInterrupt();
    } else {
        e.discard_as_unraisable("zolt output");
    }
}

class PythonStreams final : public util::OutputSink {
public:
    void write(util::Stream stream, std::string_view text) override {
        py::gil_scoped_acquire gil;
        PyObject* target = python_stream(stream);
        if (target == nullptr || target == Py_None) return;
        try {
            auto handle = py::reinterpret_borrow<py::object>(target);
            auto str = py::reinterpret_steal<py::object>(
                PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
            if (!str) throw py::error_already_set();
            handle.attr("write")(str);
            handle.attr("flush")();
        } catch (py::error_already_set& e) {
            set_aside(e);
        }
    }

    bool is_terminal(util::Stream stream) override {
        py::gil_scoped_acquire gil;
        PyObject* target = python_stream(stream);
        if (target == nullptr || target == Py_None) return false;
        try {
            return py::reinterpret_borrow<py::object>(target).attr("isatty")().cast<bool>();
        } catch (py::error_already_set& e) {
            set_aside(e);
            return false;
        } catch (const py::cast_error&) {
            return false;
        }
    }
};

// Runs the pending signal handlers; the exception one raises (KeyboardInterrupt for Ctrl-C)
// stops the work and reaches the caller unchanged.
void check_signals() {
    if (PyThread_get_thread_ident() != g_main_thread) return;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace

void install_host_hooks() {
    g_main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    util::set_output_sink(std::make_shared<PythonStreams>());
    util::set_interrupt_check(&check_signals);
    // Pictures are drawn by the interpreter that hosts the module, which can import zolt_plot.
    const py::object executable = py::module_::import("sys").attr("executable");
    if (py::isinstance<py::str>(executable) && !executable.cast<std::string>().empty()) {
        cli::set_plot_interpreter(executable.cast<std::string>());
    }
}

}  // namespace zolt::py_host
