// The chain and profile analyses: end-to-end vectors, bond orientation autocorrelation,
// persistence length and density profiles, each as compute_* and as partial + merge forms.
#include <fmt/format.h>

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
#include "zolt/analysis/bond_acf.hpp"
#include "zolt/analysis/density_profile.hpp"
#include "zolt/analysis/end_to_end.hpp"
#include "zolt/analysis/persistence_length.hpp"
#include "zolt/analysis/query_groups.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_partials::PartialCodec;
using py_trajectory::frame_range;
using py_trajectory::read_block;
using py_trajectory::topology_arg;
using py_trajectory::trajectory_of;

namespace {

using py_errors::value_error;

// The trajectory of parameter 0 and the group of query parameter 1: from a file (or an
// in-memory input) with the frames of parameters k .. k + 2, or, for a partial task, from
// `path` at parameters k .. k + 3 (start, stop, step, offset).
struct Input {
    Trajectory trajectory;
    analysis::Selection group;
};

Input group_input(const Params& p, Trajectory trajectory) {
    const std::string query = py_args::to_str(p[1], "query");
    const analysis::SelectionEngine engine(trajectory.atoms);
    analysis::Selection group = value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    return {std::move(trajectory), std::move(group)};
}
Input whole_input(const Params& p, std::size_t k, std::size_t topology) {
    return group_input(p, trajectory_of(p[0], frame_range(p, k), topology_arg(p, topology)));
}
Input block_input(const Params& p, std::size_t k, std::size_t topology, std::size_t* step = nullptr) {
    return group_input(p, read_block(py_args::path_arg(p[0], "path"), p, k, topology_arg(p, topology), step));
}

// Parameter k (its declared default when omitted); `fallback` where the declaration's default
// is None.
std::uint64_t u64_or(const Params& p, std::size_t k, const char* name, std::uint64_t fallback) {
    return p.given(k) ? py_args::to_u64(p[k], name) : fallback;
}
double f64(const Params& p, std::size_t k, const char* name) { return py_args::to_f64(p[k], name); }
std::uint64_t u64(const Params& p, std::size_t k, const char* name) { return py_args::to_u64(p[k], name); }
bool flag(const Params& p, std::size_t k, const char* name) { return py_args::to_bool(p[k], name); }

// Runs core work with the interpreter lock released: `body` must touch no Python object, so
// every argument is converted before.
template <typename F>
auto run(F&& body) {
    return value_error([&] { return py_host::without_gil(body); });
}

// Merges a sequence of partial dicts with `merge`.
template <typename T, typename Merge>
py::object merge_function(const char* name, const PartialCodec<T>& codec, Merge merge, const py::args& args,
                          const py::kwargs& kwargs) {
    Params p(name, args, kwargs);
    return py_partials::merge_dicts(codec, p[0], merge);
}

// --- end-to-end vectors ---------------------------------------------------------------------

const PartialCodec<analysis::EndToEndPartial>& end_to_end_codec() {
    using P = analysis::EndToEndPartial;
    static const auto codec = PartialCodec<P>()
                                  .field("frame_index", &P::frame_index)
                                  .field("frame_r2", &P::frame_r2)
                                  .field("acf_sums", &P::acf_sums)
                                  .field("counts", &P::counts)
                                  .field("beyond", &P::beyond)
                                  .field("r_max", &P::r_max)
                                  .field("molecules", &P::molecules);
    return codec;
}

py::dict end_to_end_dict(const analysis::EndToEndResult& r) {
    py::dict out;
    out["time"] = py_arrays::vector_array(r.time);
    out["r2"] = py_arrays::vector_array(r.r2);
    out["lag_time"] = py_arrays::vector_array(r.lag_time);
    out["acf"] = py_arrays::vector_array(r.acf);
    out["r"] = py_arrays::vector_array(r.r);
    out["p"] = py_arrays::vector_array(r.p);
    out["mean_r2"] = py::float_(r.mean_r2);
    return out;
}

py::object compute_end_to_end(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_end_to_end", args, kwargs);
    const Input in = whole_input(p, 6, 9);
    const double dt = f64(p, 3, "dt") * static_cast<double>(frame_range(p, 6).step);
    const std::uint64_t max_lag = u64(p, 2, "max_lag"), n_bins = u64(p, 5, "n_bins");
    const double r_max = f64(p, 4, "r_max");
    return end_to_end_dict(
        run([&] { return analysis::compute_end_to_end(in.trajectory, in.group, max_lag, dt, r_max, n_bins); }));
}

py::object end_to_end_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("end_to_end_partial", args, kwargs);
    const Input in = block_input(p, 5, 11);
    const std::uint64_t max_lag = u64(p, 2, "max_lag"), n_bins = u64(p, 4, "n_bins");
    const std::uint64_t first = u64_or(p, 9, "first", 0), last = u64_or(p, 10, "last", ~std::uint64_t{0});
    const double r_max = f64(p, 3, "r_max");
    return end_to_end_codec().to_dict(run(
        [&] { return analysis::end_to_end_partial(in.trajectory, in.group, max_lag, r_max, n_bins, first, last); }));
}

py::object end_to_end_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("end_to_end_from_partial", args, kwargs);
    const auto part = end_to_end_codec().from_dict(p[0]);
    const double dt = f64(p, 1, "dt");
    return end_to_end_dict(value_error([&] { return analysis::finish_end_to_end(part, dt); }));
}

// --- bond orientation autocorrelation ---------------------------------------------------------

const PartialCodec<analysis::BondAcfPartial>& bond_acf_codec() {
    using P = analysis::BondAcfPartial;
    static const auto codec = PartialCodec<P>()
                                  .field("p1_sums", &P::p1_sums)
                                  .field("p2_sums", &P::p2_sums)
                                  .field("bonds", &P::bonds)
                                  .field("frames", &P::frames);
    return codec;
}

py::dict bond_acf_dict(const analysis::BondAcfResult& r) {
    py::dict out;
    out["time"] = py_arrays::vector_array(r.time);
    out["p1"] = py_arrays::vector_array(r.p1);
    out["p2"] = py_arrays::vector_array(r.p2);
    return out;
}

py::object compute_bond_acf(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_bond_acf", args, kwargs);
    const Input in = whole_input(p, 4, 7);
    const double dt = f64(p, 3, "dt") * static_cast<double>(frame_range(p, 4).step);
    const std::uint64_t max_lag = u64(p, 2, "max_lag");
    return bond_acf_dict(run([&] { return analysis::compute_bond_acf(in.trajectory, in.group, max_lag, dt); }));
}

py::object bond_acf_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("bond_acf_partial", args, kwargs);
    const Input in = block_input(p, 3, 9);
    const std::uint64_t max_lag = u64(p, 2, "max_lag"), first = u64_or(p, 7, "first", 0), last = u64_or(p, 8, "last", ~std::uint64_t{0});
    return bond_acf_codec().to_dict(
        run([&] { return analysis::bond_acf_partial(in.trajectory, in.group, max_lag, first, last); }));
}

py::object bond_acf_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("bond_acf_from_partial", args, kwargs);
    const auto part = bond_acf_codec().from_dict(p[0]);
    const double dt = f64(p, 1, "dt");
    return bond_acf_dict(value_error([&] { return analysis::finish_bond_acf(part, dt); }));
}

// --- persistence length -----------------------------------------------------------------------

const PartialCodec<analysis::PersistencePartial>& persistence_codec() {
    using P = analysis::PersistencePartial;
    static const auto codec = PartialCodec<P>()
                                  .field("cos_sums", &P::cos_sums)
                                  .field("counts", &P::counts)
                                  .field("length_sum", &P::length_sum)
                                  .field("bond_samples", &P::bond_samples);
    return codec;
}

py::dict persistence_dict(const analysis::PersistenceResult& r) {
    py::dict out;
    out["separation"] = py_arrays::vector_array(r.separation);
    out["cos_theta"] = py_arrays::vector_array(r.cos_theta);
    out["bond_length"] = py::float_(r.bond_length);
    out["persistence_length"] = py::float_(r.persistence_length);
    out["fit_points"] = py::int_(r.fit_points);
    return out;
}

py::object compute_persistence(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_persistence", args, kwargs);
    const Input in = whole_input(p, 3, 6);
    const std::uint64_t max_separation = u64(p, 2, "max_separation");
    return persistence_dict(run([&] { return analysis::compute_persistence(in.trajectory, in.group, max_separation); }));
}

py::object persistence_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("persistence_partial", args, kwargs);
    const Input in = block_input(p, 3, 7);
    const std::uint64_t max_separation = u64(p, 2, "max_separation");
    return persistence_codec().to_dict(
        run([&] { return analysis::persistence_partial(in.trajectory, in.group, max_separation); }));
}

py::object persistence_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("persistence_from_partial", args, kwargs);
    const auto part = persistence_codec().from_dict(p[0]);
    return persistence_dict(value_error([&] { return analysis::finish_persistence(part); }));
}

// --- density profiles ------------------------------------------------------------------------

analysis::DensityProfileSettings density_settings(const Params& p, std::size_t k) {
    analysis::DensityProfileSettings s;
    {
        const std::string axis = py_args::to_str(p[k], "axis");
        if (axis != "x" && axis != "y" && axis != "z") py_args::raise(PyExc_ValueError, "axis must be 'x', 'y' or 'z'");
        s.axis = axis[0] - 'x';
    }
    s.bins = u64(p, k + 1, "bins");
    s.mass = flag(p, k + 2, "mass");
    s.symmetric = flag(p, k + 3, "symmetric");
    return s;
}

const PartialCodec<analysis::DensityPartial>& density_codec() {
    using P = analysis::DensityPartial;
    static const auto codec =
        PartialCodec<P>()
            .field("sums", &P::sums)
            .field("frames", &P::frames)
            .field("volume_sum", &P::volume_sum)
            .field("spacing_sum", &P::spacing_sum)
            .custom(
                "settings",
                [](const P& part) -> py::object {
                    return py::make_tuple(part.settings.axis, part.settings.bins, part.settings.mass, part.settings.symmetric);
                },
                [](py::handle value, P& part) {
                    const auto items = py_args::to_items(value, "settings");
                    if (items.size() != 4) py_args::raise(PyExc_ValueError, "settings must be (axis, bins, mass, symmetric)");
                    part.settings = {static_cast<int>(py_args::to_u64(items[0], "axis")), py_args::to_u64(items[1], "bins"),
                                     py_args::to_bool(items[2], "mass"), py_args::to_bool(items[3], "symmetric")};
                });
    return codec;
}

py::dict density_dict(const analysis::DensityProfile& r) {
    py::dict out;
    out["position"] = py_arrays::vector_array(r.position);
    out["density"] = py_arrays::vector_array(r.density);
    return out;
}

py::object compute_density_profile(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_density_profile", args, kwargs);
    const auto settings = density_settings(p, 2);
    const Input in = whole_input(p, 6, 9);
    return density_dict(run([&] { return analysis::compute_density_profile(in.trajectory, in.group, settings); }));
}

py::object density_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("density_partial", args, kwargs);
    const auto settings = density_settings(p, 2);
    const Input in = block_input(p, 6, 10);
    return density_codec().to_dict(run([&] { return analysis::density_partial(in.trajectory, in.group, settings); }));
}

py::object density_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("density_from_partial", args, kwargs);
    const auto part = density_codec().from_dict(p[0]);
    return density_dict(value_error([&] { return analysis::finish_density(part); }));
}

py::object end_to_end_merge(const py::args& a, const py::kwargs& k) {
    return merge_function("end_to_end_merge", end_to_end_codec(), analysis::merge_end_to_end, a, k);
}
py::object bond_acf_merge(const py::args& a, const py::kwargs& k) {
    return merge_function("bond_acf_merge", bond_acf_codec(), analysis::merge_bond_acf, a, k);
}
py::object persistence_merge(const py::args& a, const py::kwargs& k) {
    return merge_function("persistence_merge", persistence_codec(), analysis::merge_persistence, a, k);
}
py::object density_merge(const py::args& a, const py::kwargs& k) {
    return merge_function("density_merge", density_codec(), analysis::merge_density, a, k);
}

}  // namespace

void register_polymer_functions(py::module_& m) {
    m.def("compute_end_to_end", &compute_end_to_end, py_api::docstring("compute_end_to_end").c_str());
    m.def("end_to_end_partial", &end_to_end_partial, py_api::docstring("end_to_end_partial").c_str());
    m.def("end_to_end_merge", &end_to_end_merge, py_api::docstring("end_to_end_merge").c_str());
    m.def("end_to_end_from_partial", &end_to_end_from_partial, py_api::docstring("end_to_end_from_partial").c_str());
    m.def("compute_bond_acf", &compute_bond_acf, py_api::docstring("compute_bond_acf").c_str());
    m.def("bond_acf_partial", &bond_acf_partial, py_api::docstring("bond_acf_partial").c_str());
    m.def("bond_acf_merge", &bond_acf_merge, py_api::docstring("bond_acf_merge").c_str());
    m.def("bond_acf_from_partial", &bond_acf_from_partial, py_api::docstring("bond_acf_from_partial").c_str());
    m.def("compute_persistence", &compute_persistence, py_api::docstring("compute_persistence").c_str());
    m.def("persistence_partial", &persistence_partial, py_api::docstring("persistence_partial").c_str());
    m.def("persistence_merge", &persistence_merge, py_api::docstring("persistence_merge").c_str());
    m.def("persistence_from_partial", &persistence_from_partial, py_api::docstring("persistence_from_partial").c_str());
    m.def("compute_density_profile", &compute_density_profile, py_api::docstring("compute_density_profile").c_str());
    m.def("density_partial", &density_partial, py_api::docstring("density_partial").c_str());
    m.def("density_merge", &density_merge, py_api::docstring("density_merge").c_str());
    m.def("density_from_partial", &density_from_partial, py_api::docstring("density_from_partial").c_str());
}

}  // namespace zolt::py_functions
