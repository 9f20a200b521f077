// frame_index and the partial analyses (rdf_partial, msd_partial, rg_partial) with their merges:
// the pieces a task scheduler spreads over workers, each reading its own frames from a file.
#include <algorithm>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/domain_args.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "common/numpy_out.hpp"
#include "analysis/partial_codec.hpp"
#include "common/py_functions.hpp"
#include "analysis/trajectory_args.hpp"
#include "zolt/analysis/molecule_msd.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/io/frame_index.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_partials::PartialCodec;
using py_trajectory::read_block;
using py_trajectory::topology_arg;

namespace {

py::object frame_index(const py::args& args, const py::kwargs& kwargs) {
    Params p("frame_index", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const auto frames = py_host::without_gil([&] { return io::index_trajectory(path); });
    py::list out;
    for (const auto& f : frames) out.append(py::make_tuple(f.offset, f.n_atoms));
    return out;
}

const PartialCodec<analysis::RdfPartial>& rdf_codec() {
    using P = analysis::RdfPartial;
    static const auto codec = PartialCodec<P>()
                                  .field("counts", &P::counts)
                                  .field("frames", &P::frames)
                                  .field("volume_sum", &P::volume_sum)
                                  .field("pairs", &P::pairs)
                                  .field("r_max", &P::r_max)
                                  .field("size_a", &P::size_a);
    return codec;
}

py::object rdf_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_partial", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const double r_max = py_args::to_f64(p[2], "r_max");
    const std::uint64_t n_bins = py_args::to_u64(p[3], "n_bins");
    const analysis::RdfExclusion exclusion = py_args::rdf_exclusion_arg(p[8]);
    py_errors::value_error([&] { analysis::check_rdf_cutoff(r_max); });  // before the input is read
    const Trajectory trajectory = read_block(path, p, 4, topology_arg(p, 9));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const auto [a, b] = py_errors::value_error([&] { return analysis::analysis_group_pair(engine, query, trajectory.n_atoms); });
    return rdf_codec().to_dict(py_errors::value_error(
        [&] { return py_host::without_gil([&] { return analysis::rdf_partial(trajectory, a, b, r_max, n_bins, exclusion); }); }));
}

py::object rdf_merge(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_merge", args, kwargs);
    return py_partials::merge_dicts(rdf_codec(), p[0], analysis::merge_rdf);
}

py::object rdf_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_from_partial", args, kwargs);
    const bool coordination = py_args::to_bool(p[1], "coordination");
    return rdf_tuple(py_errors::value_error([&] { return analysis::normalise_rdf(rdf_codec().from_dict(p[0])); }),
                     coordination);
}

const PartialCodec<analysis::MsdPartial>& msd_codec() {
    using P = analysis::MsdPartial;
    static const auto codec =
        PartialCodec<P>()
            .custom(
                "sums",
                [](const P& part) -> py::object {
                    const std::size_t lags = part.sums[0].size();
                    std::vector<double> sums;
                    for (const auto& axis : part.sums) sums.insert(sums.end(), axis.begin(), axis.end());
                    return py_arrays::matrix_array(sums, 3, lags);
                },
                [](py::handle value, P& part) {
                    const auto sums = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
                        py::reinterpret_borrow<py::object>(value));
                    if (!sums || sums.ndim() != 2 || sums.shape(0) != 3) {
                        py_args::raise(PyExc_ValueError, "sums must be a (3, lags) array");
                    }
                    const auto lags = static_cast<std::size_t>(sums.shape(1));
                    for (std::size_t c = 0; c < 3; ++c) part.sums[c].assign(sums.data() + c * lags, sums.data() + (c + 1) * lags);
                })
            .field("entries", &P::entries)
            .field("frames", &P::frames);
    return codec;
}

py::object msd_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_partial", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const std::uint64_t max_lag = py_args::to_u64(p[2], "max_lag");
    const bool molecules = py_args::to_bool(p[9], "molecules");
    const Trajectory trajectory = read_block(path, p, 3, topology_arg(p, 10));
    const analysis::SelectionEngine engine(trajectory.atoms);
    analysis::Selection group = py_errors::value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    // Entries (atoms, or molecules) beyond the end are none, so blocks can be planned from the
    // atom count.
    const std::size_t first = p.given(7) ? py_args::to_u64(p[7], "first") : 0;
    const std::size_t last = p.given(8) ? py_args::to_u64(p[8], "last") : ~std::size_t{0};
    return msd_codec().to_dict(py_errors::value_error([&] {
        return py_host::without_gil([&] {
            if (molecules) return analysis::molecule_msd_partial(trajectory, group, max_lag, first, last);
            const std::size_t end = std::min(last, group.size());
            const analysis::Selection block(group.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                                            group.begin() + static_cast<std::ptrdiff_t>(end));
            return analysis::msd_partial(trajectory, block, max_lag);
        });
    }));
}

py::object msd_merge(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_merge", args, kwargs);
    return py_partials::merge_dicts(msd_codec(), p[0], analysis::merge_msd);
}

py::object msd_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_from_partial", args, kwargs);
    const double dt = py_args::to_f64(p[1], "dt");
    const analysis::MsdResult result =
        py_errors::value_error([&] { return analysis::finish_msd(msd_codec().from_dict(p[0]), dt); });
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
    const Trajectory trajectory = read_block(path, p, 3, topology_arg(p, 7));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = py_errors::value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    const analysis::RgResult result =
        py_errors::value_error([&] { return py_host::without_gil([&] { return analysis::compute_rg(trajectory, group, dt); }); });
    return rg_result_dict(result, trajectory.n_frames);
}

}  // namespace

void register_partial_functions(py::module_& m) {
    m.def("frame_index", &frame_index, py_api::docstring("frame_index").c_str());
    m.def("rdf_partial", &rdf_partial, py_api::docstring("rdf_partial").c_str());
    m.def("rdf_merge", &rdf_merge, py_api::docstring("rdf_merge").c_str());
    m.def("rdf_from_partial", &rdf_from_partial, py_api::docstring("rdf_from_partial").c_str());
    m.def("msd_partial", &msd_partial, py_api::docstring("msd_partial").c_str());
    m.def("msd_merge", &msd_merge, py_api::docstring("msd_merge").c_str());
    m.def("msd_from_partial", &msd_from_partial, py_api::docstring("msd_from_partial").c_str());
    m.def("rg_partial", &rg_partial, py_api::docstring("rg_partial").c_str());
}

}  // namespace zolt::py_functions
