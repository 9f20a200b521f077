// Registration of the module-level functions, one call per function so that module.cpp keeps
// their order.
#pragma once
#include <pybind11/pybind11.h>

#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"

namespace zolt::py_functions {

// The dict compute_rg and rg_partial return: time, rg, rg2, per_molecule (frames x molecules),
// molecules, mass_weighted (analysis_functions.cpp).
pybind11::dict rg_result_dict(const analysis::RgResult& result, std::size_t n_frames);

// (r, g_r), or (r, g_r, n_r) with the coordination number (analysis_functions.cpp).
pybind11::tuple rdf_tuple(const analysis::RdfResult& result, bool coordination);

// compute_rdf, compute_msd, compute_rg (analysis_functions.cpp).
void register_analysis_functions(pybind11::module_& m);
// frame_index and the partial analyses with their merges (partial_functions.cpp).
void register_partial_functions(pybind11::module_& m);
// The chain and profile analyses with their partial forms (polymer_functions.cpp).
void register_polymer_functions(pybind11::module_& m);
// build_system (command_functions.cpp).
void register_command_functions(pybind11::module_& m);
void register_from_ase(pybind11::module_& m);
void register_from_rdkit(pybind11::module_& m);
// run_analyze_cli, run_build_cli (command_functions.cpp).
void register_cli_functions(pybind11::module_& m);

}  // namespace zolt::py_functions
