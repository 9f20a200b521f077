// The keyword set shared by the relax methods of Molecule, System and Builder:
// (steps=None, threshold=None, verbose=True, num_threads=0, cutoff=6.0, history_size=10).
#pragma once

#include <pybind11/pybind11.h>

#include "zolt/forcefield/uff_optimizer.hpp"

namespace zolt::py_args {

// The minimiser settings from the relax keywords of `function` (None: 1000 steps, threshold 1.0);
// refuses history_size 0 with ValueError.
forcefield::UffOptimizer parse_relax_args(const char* function, const pybind11::args& args, const pybind11::kwargs& kwargs);

}  // namespace zolt::py_args
