// Mapping of core failures to Python exceptions.
#pragma once
#include <string>

#include <pybind11/pybind11.h>

namespace zolt::py_errors {

// Registers the internal-fault exception class (derived from BaseException) and the translators:
// zolt::Error -> RuntimeError, zolt::InternalFault -> the internal-fault class, with the
// nested causes in the message (error_text).
void register_error_translation(pybind11::module_& m);

// Runs `body`; a zolt::Error escaping it becomes `type` with "PREFIX<message>", the message
// followed by its nested causes (error_text).
template <typename F>
auto with_prefix(PyObject* type, const std::string& prefix, F&& body) -> decltype(body());

}  // namespace zolt::py_errors

#include "zolt/util/error.hpp"
#include "common/args.hpp"

namespace zolt::py_errors {

// Runs `body`; a zolt::Error escaping it becomes ValueError with its message and causes.
template <typename F>
auto value_error(F&& body) -> decltype(body()) {
    return with_prefix(PyExc_ValueError, "", std::forward<F>(body));
}

}  // namespace zolt::py_errors

template <typename F>
auto zolt::py_errors::with_prefix(PyObject* type, const std::string& prefix, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const zolt::Error& e) {
        zolt::py_args::raise(type, prefix + zolt::error_text(e));
    }
}
