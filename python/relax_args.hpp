// The keyword set shared by the relax methods of Molecule, System and Builder:
// (steps=None, threshold=None, verbose=True, num_threads=0, cutoff=6.0, history_size=10).
#pragma once
#include <cstdint>

#include <pybind11/pybind11.h>

namespace zolt::py_args {

struct RelaxArgs {
    std::uint64_t steps = 1000;   // None: 1000
    double threshold = 1.0;       // None: 1.0
    bool verbose = true;
    std::uint64_t num_threads = 0;
    double cutoff = 6.0;
    std::uint64_t history_size = 10;
};

inline constexpr const char* kRelaxSignatureTail =
    "steps=None, threshold=None, verbose=True, num_threads=0, cutoff=6.0, history_size=10)";

// Parses the relax keywords of `function`; refuses history_size 0 with ValueError.
RelaxArgs parse_relax_args(const char* function, const pybind11::args& args, const pybind11::kwargs& kwargs);

}  // namespace zolt::py_args
