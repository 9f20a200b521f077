// frame_index and the partial analyses (rdf_partial, msd_partial, rg_partial) with their merges:
// the pieces a task scheduler spreads over workers, each reading its own frames from a file.
#include <algorithm>
#include <cmath>

#include <pybind11/numpy.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/domain_args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "common/numpy_out.hpp"
#include "common/py_functions.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/analysis/trajectory_loader.hpp"
#include "zolt/io/frame_index.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;

namespace {

// The frames of `path` from frame `start` (at byte `offset` when given, from frame_index) to
// `stop`, every `step`-th; parameters k .. k + 3 are start, stop, step, offset.
Trajectory read_block(const std::string& path, const Params& p, std::size_t k, std::size_t* step_out = nullptr) {
    const std::size_t start = p.given(k) ? py_args::to_u64(p[k], "start") : 0;
    std::optional<std::size_t> stop;
    if (p.given(k + 1)) stop = py_args::to_u64(p[k + 1], "stop");
    const std::size_t step = p.given(k + 2) ? py_args::to_u64(p[k + 2], "step") : 1;
    io::FrameStart from;
    if (p.given(k + 3)) from = {py_args::to_u64(p[k + 3], "offset"), start};
    if (step_out) *step_out = step;
    const FrameRange range = py_errors::value_error([&] { return FrameRange::make(start, stop, step); });
    return py_host::without_gil([&] { return analysis::load_trajectory(path, range, nullptr, from); });
}

py::object frame_index(const py::args& args, const py::kwargs& kwargs) {
    Params p("frame_index", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const auto frames = py_host::without_gil([&] { return io::index_trajectory(path); });
    py::list out;
    for (const auto& f : frames) out.append(py::make_tuple(f.offset, f.n_atoms));
    return out;
}

py::dict rdf_dict(const analysis::RdfPartial& part) {
    py::array_t<std::uint64_t> counts(static_cast<py::ssize_t>(part.counts.size()));
    std::copy(part.counts.begin(), part.counts.end(), counts.mutable_data());
    py::dict out;
    out["counts"] = counts;
    out["frames"] = py::int_(part.frames);
    out["volume_sum"] = py::float_(part.volume_sum);
    out["pairs"] = py::float_(part.pairs);
    out["r_max"] = py::float_(part.r_max);
    return out;
}

analysis::RdfPartial rdf_from_dict(const py::handle& value) {
    const py::dict d = py::reinterpret_borrow<py::dict>(value);
    analysis::RdfPartial part;
    const auto counts = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>::ensure(py::object(d["counts"]));
    if (!counts || counts.ndim() != 1) py_args::raise(PyExc_ValueError, "counts must be a one-dimensional array");
    part.counts.assign(counts.data(), counts.data() + counts.shape(0));
    part.frames = py_args::to_u64(py::object(d["frames"]), "frames");
    part.volume_sum = py_args::to_f64(py::object(d["volume_sum"]), "volume_sum");
    part.pairs = py_args::to_f64(py::object(d["pairs"]), "pairs");
    part.r_max = py_args::to_f64(py::object(d["r_max"]), "r_max");
    return part;
}

py::object rdf_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_partial", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const double r_max = py_args::to_f64(p[2], "r_max");
    const std::uint64_t n_bins = py_args::to_u64(p[3], "n_bins");
    const analysis::RdfExclusion exclusion = py_args::rdf_exclusion_arg(p[8]);
    py_errors::value_error([&] { analysis::check_rdf_cutoff(r_max); });  // before the input is read
    const Trajectory trajectory = read_block(path, p, 4);
    const analysis::SelectionEngine engine(trajectory.atoms);
    const auto [a, b] = py_errors::value_error([&] { return analysis::analysis_group_pair(engine, query, trajectory.n_atoms); });
    return rdf_dict(py_errors::value_error(
        [&] { return py_host::without_gil([&] { return analysis::rdf_partial(trajectory, a, b, r_max, n_bins, exclusion); }); }));
}

// The merge of a sequence of partial-result dicts `parts`: each read by from_dict, added to the
// total by merge (a mismatch is a ValueError) and the total written back by to_dict.
template <typename Part, typename FromDict, typename Merge, typename ToDict>
py::object merge_parts(const char* name, const py::args& args, const py::kwargs& kwargs, FromDict from_dict,
                       Merge merge, ToDict to_dict) {
    Params p(name, args, kwargs);
    Part total;
    for (const py::object& item : py_args::to_items(p[0], "parts")) {
        const Part part = from_dict(item);
        py_errors::value_error([&] { merge(total, part); });
    }
    return to_dict(total);
}

py::object rdf_merge(const py::args& args, const py::kwargs& kwargs) {
    return merge_parts<analysis::RdfPartial>("rdf_merge", args, kwargs, rdf_from_dict, analysis::merge_rdf, rdf_dict);
}

py::object rdf_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_from_partial", args, kwargs);
    const analysis::RdfResult result = analysis::normalise_rdf(rdf_from_dict(p[0]));
    return py::make_tuple(py_arrays::vector_array(result.r), py_arrays::vector_array(result.g_r));
}

py::dict msd_dict(const analysis::MsdPartial& part) {
    const std::size_t lags = part.sums[0].size();
    std::vector<double> sums;
    for (const auto& axis : part.sums) sums.insert(sums.end(), axis.begin(), axis.end());
    py::dict out;
    out["sums"] = py_arrays::matrix_array(sums, 3, lags);
    out["entries"] = py::int_(part.entries);
    out["frames"] = py::int_(part.frames);
    return out;
}

analysis::MsdPartial msd_from_dict(const py::handle& value) {
    const py::dict d = py::reinterpret_borrow<py::dict>(value);
    analysis::MsdPartial part;
    const auto sums = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(py::object(d["sums"]));
    if (!sums || sums.ndim() != 2 || sums.shape(0) != 3) py_args::raise(PyExc_ValueError, "sums must be a (3, lags) array");
    const auto lags = static_cast<std::size_t>(sums.shape(1));
    for (std::size_t c = 0; c < 3; ++c) part.sums[c].assign(sums.data() + c * lags, sums.data() + (c + 1) * lags);
    part.entries = py_args::to_u64(py::object(d["entries"]), "entries");
    part.frames = py_args::to_u64(py::object(d["frames"]), "frames");
    return part;
}

py::object msd_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_partial", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const std::uint64_t max_lag = py_args::to_u64(p[2], "max_lag");
    const Trajectory trajectory = read_block(path, p, 3);
    const analysis::SelectionEngine engine(trajectory.atoms);
    analysis::Selection group = py_errors::value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    // Entries beyond the group's end are none, so blocks can be planned from the atom count.
    const std::size_t last = std::min<std::size_t>(p.given(8) ? py_args::to_u64(p[8], "last") : group.size(), group.size());
    const std::size_t first = std::min<std::size_t>(p.given(7) ? py_args::to_u64(p[7], "first") : 0, last);
    group = analysis::Selection(group.begin() + static_cast<std::ptrdiff_t>(first),
                                group.begin() + static_cast<std::ptrdiff_t>(last));
    return msd_dict(
        py_errors::value_error([&] { return py_host::without_gil([&] { return analysis::msd_partial(trajectory, group, max_lag); }); }));
}

py::object msd_merge(const py::args& args, const py::kwargs& kwargs) {
    return merge_parts<analysis::MsdPartial>("msd_merge", args, kwargs, msd_from_dict, analysis::merge_msd, msd_dict);
}

py::object msd_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_from_partial", args, kwargs);
    const double dt = py_args::to_f64(p[1], "dt");
    const analysis::MsdResult result = analysis::finish_msd(msd_from_dict(p[0]), dt);
    py::dict out;
    out["time"] = py_arrays::vector_array(result.time);
    out["msd"] = py_arrays::vector_array(result.msd);
    return out;
}

py::object rg_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rg_partial", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const double dt = py_args::to_f64(p[2], "dt");
    const Trajectory trajectory = read_block(path, p, 3);
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = py_errors::value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    const analysis::RgResult result =
        py_errors::value_error([&] { return py_host::without_gil([&] { return analysis::compute_rg(trajectory, group, dt); }); });
    return rg_result_dict(result, trajectory.n_frames);
}

}  // namespace

void register_partial_functions(py::module_& m) {
    m.def("frame_index", &frame_index,
          py_api::docstring("frame_index")
              .c_str());
    m.def("rdf_partial", &rdf_partial,
          py_api::docstring("rdf_partial")
              .c_str());
    m.def("rdf_merge", &rdf_merge, py_api::docstring("rdf_merge").c_str());
    m.def("rdf_from_partial", &rdf_from_partial,
          py_api::docstring("rdf_from_partial").c_str());
    m.def("msd_partial", &msd_partial,
          py_api::docstring("msd_partial")
              .c_str());
    m.def("msd_merge", &msd_merge, py_api::docstring("msd_merge").c_str());
    m.def("msd_from_partial", &msd_from_partial,
          py_api::docstring("msd_from_partial").c_str());
    m.def("rg_partial", &rg_partial,
          py_api::docstring("rg_partial")
              .c_str());
}

}  // namespace zolt::py_functions
