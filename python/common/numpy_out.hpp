// New float64 NumPy arrays that own their buffer.
#pragma once
#include <vector>

#include <pybind11/numpy.h>

#include "zolt/model/atom.hpp"

namespace zolt::py_arrays {

namespace py = pybind11;

// Positions as an (N, 3) array, written in one pass into the array's own buffer.
py::array_t<double> positions_array(const std::vector<Atom>& atoms);
// A copy of `values` as a one-dimensional array.
py::array_t<double> vector_array(const std::vector<double>& values);
// A row-major rows x cols array from `values` (length rows * cols).
py::array_t<double> matrix_array(const std::vector<double>& values, std::size_t rows, std::size_t cols);

}  // namespace zolt::py_arrays
