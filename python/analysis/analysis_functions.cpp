// compute_rdf, compute_msd and compute_rg: Smart Query analyses of trajectories held in memory
// or read from a file.
#include <fmt/format.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/domain_args.hpp"
#include "common/borrow.hpp"
#include "toolkits/converters.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "common/numpy_out.hpp"
#include "common/py_functions.hpp"
#include "analysis/trajectory_args.hpp"
#include "zolt/analysis/molecule_msd.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/trajectory_loader.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_trajectory::frame_range;
using py_trajectory::topology_arg;
using py_trajectory::trajectory_of;

namespace {

using py_errors::value_error;

py::object compute_rdf(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_rdf", args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const double r_max = py_args::to_f64(p[2], "r_max");
    const std::uint64_t n_bins = py_args::to_u64(p[3], "n_bins");
    const FrameRange range = frame_range(p, 4);
    const analysis::RdfExclusion exclusion = py_args::rdf_exclusion_arg(p[7]);
    const bool coordination = py_args::to_bool(p[9], "coordination");
    value_error([&] { analysis::check_rdf_cutoff(r_max); });  // before the input is read
    const Trajectory trajectory = trajectory_of(p[0], range, topology_arg(p, 8));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const auto [a, b] = value_error([&] { return analysis::analysis_group_pair(engine, query, trajectory.n_atoms); });
    const analysis::RdfResult result =
        value_error([&] {
            return py_host::without_gil([&] { return analysis::compute_rdf(trajectory, a, b, r_max, n_bins, exclusion); });
        });
    return rdf_tuple(result, coordination);
}

py::object compute_msd(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_msd", args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const std::uint64_t max_lag = py_args::to_u64(p[2], "max_lag");
    const double dt = py_args::to_f64(p[3], "dt");
    const FrameRange range = frame_range(p, 4);
    const bool molecules = py_args::to_bool(p[7], "molecules");
    const Trajectory trajectory = trajectory_of(p[0], range, topology_arg(p, 8));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    // Kept frames are `step` frames of the input apart.
    const double step_dt = dt * static_cast<double>(range.step);
    const analysis::MsdResult result = value_error([&] {
        return py_host::without_gil([&] {
            return molecules ? analysis::compute_molecule_msd(trajectory, group, max_lag, step_dt)
                             : analysis::compute_msd(trajectory, group, max_lag, step_dt);
        });
    });
    py::dict out;
    out["time"] = py_arrays::vector_array(result.time);
    out["msd"] = py_arrays::vector_array(result.msd);
    return out;
}

py::object compute_rg(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_rg", args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const double dt = py_args::to_f64(p[2], "dt");
    const FrameRange range = frame_range(p, 3);
    const Trajectory trajectory = trajectory_of(p[0], range, topology_arg(p, 6));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    const analysis::RgResult result =
        value_error([&] { return py_host::without_gil([&] { return analysis::compute_rg(trajectory, group, dt); }); });
    return rg_result_dict(result, trajectory.n_frames);
}

}  // namespace

py::tuple rdf_tuple(const analysis::RdfResult& result, bool coordination) {
    if (!coordination) return py::make_tuple(py_arrays::vector_array(result.r), py_arrays::vector_array(result.g_r));
    return py::make_tuple(py_arrays::vector_array(result.r), py_arrays::vector_array(result.g_r),
                          py_arrays::vector_array(result.n_r));
}

py::dict rg_result_dict(const analysis::RgResult& result, std::size_t n_frames) {
    py::dict out;
    out["time"] = py_arrays::vector_array(result.time);
    out["rg"] = py_arrays::vector_array(result.rg);
    out["rg2"] = py_arrays::vector_array(result.rg2);
    out["per_molecule"] = py_arrays::matrix_array(result.per_molecule, n_frames, result.molecules.size());
    py::list molecules;
    for (std::uint64_t id : result.molecules) molecules.append(py::int_(id));
    out["molecules"] = molecules;
    out["mass_weighted"] = py::bool_(result.mass_weighted);
    return out;
}

void register_analysis_functions(py::module_& m) {
    m.def("compute_rdf", &compute_rdf, py_api::docstring("compute_rdf").c_str());
    m.def("compute_msd", &compute_msd, py_api::docstring("compute_msd").c_str());
    m.def("compute_rg", &compute_rg, py_api::docstring("compute_rg").c_str());
}

}  // namespace zolt::py_functions
