// compute_rdf, compute_msd and compute_rg: Smart Query analyses of trajectories held in memory
// or read from a file.
#include <fmt/format.h>

#include "args.hpp"
#include "domain_args.hpp"
#include "borrow.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "host_hooks.hpp"
#include "numpy_out.hpp"
#include "py_functions.hpp"
#include "trajectory_args.hpp"
#include "zolt/analysis/molecule_msd.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/trajectory_loader.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;
using py_trajectory::frame_range;
using py_trajectory::topology_arg;
using py_trajectory::trajectory_of;

namespace {

using py_errors::value_error;

// Converts and checks the scalar arguments first, so that a bad option fails before a possibly
// long read, then loads the frames, resolves the query to two atom groups and computes the
// histogram. The indices into p follow the name list given to Params, so inserting a name shifts
// each later index, including the base 4 passed to frame_range.
py::object compute_rdf(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_rdf",
             {"input", "query", "r_max", "n_bins", "start", "stop", "step", "exclude", "topology", "coordination"}, 2,
             args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const double r_max = p.given(2) ? py_args::to_f64(p[2], "r_max") : 10.0;
    const std::uint64_t n_bins = p.given(3) ? py_args::to_u64(p[3], "n_bins") : 200;
    const FrameRange range = frame_range(p, 4);
    const analysis::RdfExclusion exclusion = py_args::rdf_exclusion_arg(p[7]);
    // None and an omitted argument both mean false here; to_bool runs only on a given value.
    const bool coordination = p.given(9) && py_args::to_bool(p[9], "coordination");
    value_error([&] { analysis::check_rdf_cutoff(r_max); });  // before the input is read
    const Trajectory trajectory = trajectory_of(p[0], range, topology_arg(p, 8));
    // Built after trajectory_of has applied a topology, so the query is matched against the atom
    // records the topology supplied.
    const analysis::SelectionEngine engine(trajectory.atoms);
    const auto [a, b] = value_error([&] { return analysis::analysis_group_pair(engine, query, trajectory.n_atoms); });
    const analysis::RdfResult result =
        value_error([&] {
            // The GIL is given up only around the computation, which works on C++ data.
            // value_error stays outside so that an exception is turned into a Python error once
            // the GIL is held again.
            return py_host::without_gil([&] { return analysis::compute_rdf(trajectory, a, b, r_max, n_bins, exclusion); });
        });
    return rdf_tuple(result, coordination);
}

// Follows the same order as compute_rdf, but resolves the query to a single group and lets
// `molecules` choose between the per-molecule and the per-atom routine.
py::object compute_msd(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_msd", {"input", "query", "max_lag", "dt", "start", "stop", "step", "molecules", "topology"}, 2,
             args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const std::uint64_t max_lag = p.given(2) ? py_args::to_u64(p[2], "max_lag") : 0;
    const double dt = p.given(3) ? py_args::to_f64(p[3], "dt") : 1.0;
    const FrameRange range = frame_range(p, 4);
    const bool molecules = p.given(7) && py_args::to_bool(p[7], "molecules");
    const Trajectory trajectory = trajectory_of(p[0], range, topology_arg(p, 8));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    // Kept frames are `step` frames of the input apart.
    const double step_dt = dt * static_cast<double>(range.step);
    // Both routines receive step_dt, not dt, so lag times stay in the units of the input: dt=2.0
    // with step=5 puts kept frames 10.0 apart.
    const analysis::MsdResult result = value_error([&] {
        return py_host::without_gil([&] {
            return molecules ? analysis::compute_molecule_msd(trajectory, group, max_lag, step_dt)
                             : analysis::compute_msd(trajectory, group, max_lag, step_dt);
        });
    });
    // The arrays are created only now, with the GIL held, because they are Python objects.
    py::dict out;
    out["time"] = py_arrays::vector_array(result.time);
    out["msd"] = py_arrays::vector_array(result.msd);
    return out;
}

// Takes no lag or cutoff, so its frame range starts at index 3 and the topology sits at 6.
py::object compute_rg(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_rg", {"input", "query", "dt", "start", "stop", "step", "topology"}, 2, args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const double dt = p.given(2) ? py_args::to_f64(p[2], "dt") : 1.0;
    const FrameRange range = frame_range(p, 3);
    const Trajectory trajectory = trajectory_of(p[0], range, topology_arg(p, 6));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    const analysis::RgResult result =
        value_error([&] { return py_host::without_gil([&] { return analysis::compute_rg(trajectory, group, dt); }); });
    // Passes the number of frames actually loaded, after start, stop and step were applied, since
    // that is the row count of the per-molecule matrix.
    return rg_result_dict(result, trajectory.n_frames);
}

}  // namespace

// The tuple's length depends on the flag: (r, g) without coordination, (r, g, n) with it. Callers
// that unpack two values rely on the short form being the default.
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
    // Reshapes the flat values to one row per frame and one column per molecule, so their number
    // must be n_frames times molecules.size(): 100 frames and 8 molecules need 800 values.
    out["per_molecule"] = py_arrays::matrix_array(result.per_molecule, n_frames, result.molecules.size());
    py::list molecules;
    // Ids become Python ints in the order of result.molecules, whose length also sets the matrix's
    // column count.
    for (std::uint64_t id : result.molecules) molecules.append(py::int_(id));
    out["molecules"] = molecules;
    out["mass_weighted"] = py::bool_(result.mass_weighted);
    return out;
}

// The bound functions take bare args and kwargs, so Python sees names and defaults only through
// these signature strings. A change to a Params name list or to a fallback value, such as 200 for
// n_bins, has to be repeated here by hand.
void register_analysis_functions(py::module_& m) {
    m.def("compute_rdf", &compute_rdf,
          signature_doc("compute_rdf(input, query, r_max=10.0, n_bins=200, start=None, stop=None, step=None, exclude=None, "
                        "topology=None, coordination=False)",
                        "Compute RDF with smart query: (r, g); (r, g, n) with the coordination number n(r).")
              .c_str());
    m.def("compute_msd", &compute_msd,
          signature_doc("compute_msd(input, query, max_lag=0, dt=1.0, start=None, stop=None, step=None, molecules=False, "
                        "topology=None)",
                        "Compute MSD with smart query (of molecular centres of mass with molecules=True).")
              .c_str());
    m.def("compute_rg", &compute_rg,
          signature_doc("compute_rg(input, query, dt=1.0, start=None, stop=None, step=None, topology=None)",
                        "Compute the radius of gyration of each molecule with smart query.")
              .c_str());
}

}  // namespace zolt::py_functions
