/*
 * Creates the Python class for internal faults and installs the translator that pybind11 consults
 * when a C++ exception leaves a bound function.
 */
#include "common/errors.hpp"

#include "common/api.hpp"

namespace zolt::py_errors {

namespace py = pybind11;

void register_error_translation(py::module_& m) {
    // Static because the captureless translator below could not reach a local variable. With
    // BaseException as its base, `except Exception` does not catch it.
    static py::handle internal_fault = py::exception<zolt::InternalFault>(m, "InternalFault", PyExc_BaseException);
    internal_fault.attr("__doc__") = py_api::docstring("InternalFault");
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const zolt::InternalFault& e) {
            PyErr_SetString(internal_fault.ptr(), zolt::error_text(e).c_str());
        } catch (const zolt::Error& e) {
            PyErr_SetString(PyExc_RuntimeError, zolt::error_text(e).c_str());
        }
    });
}

}  // namespace zolt::py_errors
