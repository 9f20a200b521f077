// Registration of the module-level functions, one call per function so that module.cpp keeps
// their order.
#pragma once
#include <pybind11/pybind11.h>

namespace zolt::py_functions {

void register_from_ase(pybind11::module_& m);
void register_from_rdkit(pybind11::module_& m);

}  // namespace zolt::py_functions
