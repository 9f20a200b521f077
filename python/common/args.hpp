// Argument conventions shared by every Python-facing call: positional-or-keyword parameters
// parsed in one place, and conversions that refuse what the conventions refuse, with messages
// "argument 'NAME': REASON".
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>

namespace zolt::py_args {

namespace py = pybind11;

[[noreturn]] void raise(PyObject* type, const std::string& message);

// The parameters of one call of the function declared as `qualname` (api.hpp), matched by
// position or keyword; parameters without a default must be given. Messages follow the
// interpreter's own wording.
class Params {
public:
    Params(std::string_view qualname, const py::args& args, const py::kwargs& kwargs);

    // The value of parameter k; its declared default when it was omitted or None.
    py::object operator[](std::size_t k) const { return values_[k]; }
    // True when the call gave parameter k a value other than None.
    bool given(std::size_t k) const { return given_[k]; }

private:
    std::vector<py::object> values_;
    std::vector<bool> given_;
};

std::string type_name(py::handle value);

std::string to_str(py::handle value, const char* name);
double to_f64(py::handle value, const char* name);
std::uint64_t to_u64(py::handle value, const char* name);
bool to_bool(py::handle value, const char* name);

// Sequence conversions: any sequence but str; each element converted by the rules above.
std::vector<py::object> to_items(py::handle value, const char* name);
std::vector<std::uint64_t> to_u64_list(py::handle value, const char* name);
std::vector<double> to_f64_list(py::handle value, const char* name);
std::vector<std::string> to_str_list(py::handle value, const char* name);

// A row of exactly N elements; ValueError "expected a sequence of length N (got M)" otherwise.
template <std::size_t N>
std::array<double, N> to_f64_row(py::handle value, const char* name) {
    const auto items = to_items(value, name);
    if (items.size() != N) {
        raise(PyExc_ValueError, "expected a sequence of length " + std::to_string(N) + " (got " +
                                    std::to_string(items.size()) + ")");
    }
    std::array<double, N> row{};
    for (std::size_t k = 0; k < N; ++k) row[k] = to_f64(items[k], name);
    return row;
}

template <std::size_t N>
std::array<std::uint64_t, N> to_u64_row(py::handle value, const char* name) {
    const auto items = to_items(value, name);
    if (items.size() != N) {
        raise(PyExc_ValueError, "expected a sequence of length " + std::to_string(N) + " (got " +
                                    std::to_string(items.size()) + ")");
    }
    std::array<std::uint64_t, N> row{};
    for (std::size_t k = 0; k < N; ++k) row[k] = to_u64(items[k], name);
    return row;
}

// Optional forms: nullopt for None.
std::optional<std::string> to_opt_str(py::handle value, const char* name);
std::optional<double> to_opt_f64(py::handle value, const char* name);
std::optional<std::uint64_t> to_opt_u64(py::handle value, const char* name);
std::optional<bool> to_opt_bool(py::handle value, const char* name);

}  // namespace zolt::py_args
