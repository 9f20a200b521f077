/*
 * Copies core vectors into newly allocated NumPy arrays, so later changes to either side do not
 * affect the other.
 */
#include "common/numpy_out.hpp"

#include <algorithm>

namespace zolt::py_arrays {

// Rows are contiguous: the y of atom 1 lands at index 1 * 3 + 1 = 4. No atoms gives shape (0, 3).
py::array_t<double> positions_array(const std::vector<Atom>& atoms) {
    py::array_t<double> out({static_cast<py::ssize_t>(atoms.size()), py::ssize_t{3}});
    double* p = out.mutable_data();
    for (const Atom& a : atoms) {
        *p++ = a.position.x();
        *p++ = a.position.y();
        *p++ = a.position.z();
    }
    return out;
}

py::array_t<double> vector_array(const std::vector<double>& values) {
    py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

py::array_t<double> matrix_array(const std::vector<double>& values, std::size_t rows, std::size_t cols) {
    py::array_t<double> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
    // The copy follows the length of `values`, not the shape, so the two must agree: 2 x 3 needs 6
    // values, and element (1, 2) is values[5].
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

}  // namespace zolt::py_arrays
