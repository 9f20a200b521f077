// compute_rdf and compute_msd: Smart Query analyses of in-memory trajectories.
#include <fmt/format.h>

#include "args.hpp"
#include "borrow.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "numpy_out.hpp"
#include "py_functions.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/selection.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;

namespace {

// The dense (frames, atoms, 3) positions and (frames, 3, 3) boxes of the input. Frames must
// exist and hold as many atoms as the first one.
io::TrajectoryArrays trajectory_arrays(const py_convert::TrajData& data) {
    if (data.frames.empty()) py_args::raise(PyExc_ValueError, "The input holds no frames");
    const std::size_t n_atoms = data.frames.front().size();
    io::TrajectoryArrays arrays = io::TrajectoryArrays::zeros(data.frames.size(), n_atoms);
    for (std::size_t f = 0; f < data.frames.size(); ++f) {
        const auto& frame = data.frames[f];
        if (frame.size() < n_atoms) {
            py_args::raise(PyExc_ValueError,
                           fmt::format("Frame {} holds {} atoms, but the first frame holds {}", f, frame.size(), n_atoms));
        }
        double* out = arrays.positions.data() + f * n_atoms * 3;
        for (std::size_t i = 0; i < n_atoms; ++i) {
            out[3 * i] = frame[i].x();
            out[3 * i + 1] = frame[i].y();
            out[3 * i + 2] = frame[i].z();
        }
        const auto& cell = data.cells[f];
        double* box = arrays.boxes.data() + f * 9;
        if (cell.size() == 3) {
            box[0] = cell[0];
            box[4] = cell[1];
            box[8] = cell[2];
        } else if (cell.size() == 9) {
            std::copy(cell.begin(), cell.end(), box);  // rows a, b, c
        }
    }
    return arrays;
}

template <typename F>
auto selection_or_value_error(F&& select) -> decltype(select()) {
    try {
        return select();
    } catch (const Error& e) {
        py_args::raise(PyExc_ValueError, zolt::error_text(e));
    }
}

py::object compute_rdf(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_rdf", {"input", "query", "r_max", "n_bins"}, 2, args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const double r_max = p.given(2) ? py_args::to_f64(p[2], "r_max") : 10.0;
    const std::uint64_t n_bins = p.given(3) ? py_args::to_u64(p[3], "n_bins") : 200;
    const py_convert::TrajData data = py_convert::extract_traj_data(p[0], "input");
    const analysis::SelectionEngine engine(data.atoms);
    const auto [a, b] = selection_or_value_error([&] { return engine.select_pair(query); });
    const std::size_t n_atoms = data.frames.empty() ? 0 : data.frames.front().size();
    selection_or_value_error([&] {
        analysis::check_selection_bounds(a, n_atoms);
        analysis::check_selection_bounds(b, n_atoms);
        return 0;
    });
    if (!(r_max > 0.0) || !std::isfinite(r_max)) py_args::raise(PyExc_ValueError, "r_max must be a positive finite number");
    const io::TrajectoryArrays arrays = trajectory_arrays(data);
    const analysis::RdfResult result = analysis::compute_rdf_core(arrays, a, b, r_max, n_bins);
    return py::make_tuple(py_arrays::vector_array(result.r), py_arrays::vector_array(result.g_r));
}

py::object compute_msd(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_msd", {"input", "query", "max_lag", "dt"}, 2, args, kwargs);
    const std::string query = py_args::to_str(p[1], "query");
    const std::uint64_t max_lag = p.given(2) ? py_args::to_u64(p[2], "max_lag") : 0;
    const double dt = p.given(3) ? py_args::to_f64(p[3], "dt") : 1.0;
    const py_convert::TrajData data = py_convert::extract_traj_data(p[0], "input");
    const analysis::SelectionEngine engine(data.atoms);
    const analysis::Selection group = selection_or_value_error([&] { return engine.select(query); });
    const io::TrajectoryArrays arrays = trajectory_arrays(data);
    const analysis::MsdResult result =
        selection_or_value_error([&] { return analysis::compute_msd_core(arrays, group, max_lag, dt); });
    py::dict out;
    out["time"] = py_arrays::vector_array(result.time);
    out["msd"] = py_arrays::vector_array(result.msd);
    return out;
}

}  // namespace

void register_analysis_functions(py::module_& m) {
    m.def("compute_rdf", &compute_rdf,
          signature_doc("compute_rdf(input, query, r_max=10.0, n_bins=200)", "Compute RDF with smart query.").c_str());
    m.def("compute_msd", &compute_msd,
          signature_doc("compute_msd(input, query, max_lag=0, dt=1.0)", "Compute MSD with smart query.").c_str());
}

}  // namespace zolt::py_functions
