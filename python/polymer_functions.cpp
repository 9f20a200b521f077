// The chain and profile analyses: end-to-end vectors, bond orientation autocorrelation,
// persistence length and density profiles, each as compute_* and as partial + merge forms.
#include <fmt/format.h>

#include "args.hpp"
#include "borrow.hpp"
#include "domain_args.hpp"
#include "errors.hpp"
#include "host_hooks.hpp"
#include "numpy_out.hpp"
#include "partial_codec.hpp"
#include "py_functions.hpp"
#include "trajectory_args.hpp"
#include "zolt/analysis/bond_acf.hpp"
#include "zolt/analysis/density_profile.hpp"
#include "zolt/analysis/end_to_end.hpp"
#include "zolt/analysis/persistence_length.hpp"
#include "zolt/analysis/query_groups.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;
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
    // The group below was selected against the atoms of this trajectory, so the two must stay
    // together.
    Trajectory trajectory;
    analysis::Selection group;
};

// The shared last step of reading input. The trajectory is taken by value and moved on into the
// result, so its frames are not copied again. The selection has to be finished before that move,
// because the engine is built from the atoms of the local trajectory. A query the core rejects is
// reported through value_error.
Input group_input(const Params& p, Trajectory trajectory) {
    const std::string query = py_args::to_str(p[1], "query");
    const analysis::SelectionEngine engine(trajectory.atoms);
    analysis::Selection group = value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    return {std::move(trajectory), std::move(group)};
}
// Here k is the index of start, with stop and step right after it, and topology is the index of
// that parameter. Callers pass these numbers by hand, so they must follow the name list given to
// Params.
Input whole_input(const Params& p, std::size_t k, std::size_t topology) {
    return group_input(p, trajectory_of(p[0], frame_range(p, k), topology_arg(p, topology)));
}
// Differs from whole_input in taking a file path alone and in using a fourth frame parameter,
// offset, at k + 3.
Input block_input(const Params& p, std::size_t k, std::size_t topology, std::size_t* step = nullptr) {
    return group_input(p, read_block(py_args::path_arg(p[0], "path"), p, k, topology_arg(p, topology), step));
}

// An absent parameter yields the fallback without conversion. The name for error messages is
// looked up from the index, so callers need not repeat it and cannot get the two out of step.
std::uint64_t u64_or(const Params& p, std::size_t k, std::uint64_t fallback) {
    return p.given(k) ? py_args::to_u64(p[k], p.name(k)) : fallback;
}
double f64_or(const Params& p, std::size_t k, double fallback) { return p.given(k) ? py_args::to_f64(p[k], p.name(k)) : fallback; }
bool bool_or(const Params& p, std::size_t k) { return p.given(k) && py_args::to_bool(p[k], p.name(k)); }

// Runs core work with the interpreter lock released: `body` must touch no Python object, so
// every argument is converted before.
template <typename F>
auto run(F&& body) {
    // Errors are translated outside the unlocked region, because setting a Python exception needs
    // the interpreter lock.
    return value_error([&] { return py_host::without_gil(body); });
}

// Merges a sequence of partial dicts with `merge`.
template <typename T, typename Merge>
py::object merge_function(const char* name, const PartialCodec<T>& codec, Merge merge, const py::args& args,
                          const py::kwargs& kwargs) {
    // The merge functions share this one-parameter form; name must equal the registered function
    // name, since Params is given it for this call.
    Params p(name, {"parts"}, 1, args, kwargs);
    return py_partials::merge_dicts(codec, p[0], merge);
}

// --- end-to-end vectors ---------------------------------------------------------------------

const PartialCodec<analysis::EndToEndPartial>& end_to_end_codec() {
    using P = analysis::EndToEndPartial;
    // Built on the first call and reused. The partial, merge and from_partial functions go through
    // this one codec, so a field added to the struct must be listed here or its value is lost
    // between workers.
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

// Used by both compute_end_to_end and end_to_end_from_partial, so the direct and the merged route
// return the same keys. It creates Python objects and therefore has to run after the core work,
// with the lock held.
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
    Params p("compute_end_to_end",
             {"input", "query", "max_lag", "dt", "r_max", "n_bins", "start", "stop", "step", "topology"}, 2, args, kwargs);
    // Index 6 is start, followed by stop and step, and 9 is topology in the list above.
    const Input in = whole_input(p, 6, 9);
    // dt is the spacing of frames in the input, so it is multiplied by the stride to get the
    // spacing of the frames that were kept: dt = 2.0 with step 5 gives 10.0. The range is parsed
    // again because Input does not keep the step.
    const double dt = f64_or(p, 3, 1.0) * static_cast<double>(frame_range(p, 6).step);
    const std::uint64_t max_lag = u64_or(p, 2, 0), n_bins = u64_or(p, 5, 100);
    const double r_max = f64_or(p, 4, 0.0);
    return end_to_end_dict(
        run([&] { return analysis::compute_end_to_end(in.trajectory, in.group, max_lag, dt, r_max, n_bins); }));
}

// Work can be divided in two ways at once: by frames, through start, stop, step and offset, and by
// molecules, through first and last.
py::object end_to_end_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("end_to_end_partial",
             {"path", "query", "max_lag", "r_max", "n_bins", "start", "stop", "step", "offset", "first", "last", "topology"},
             2, args, kwargs);
    // Index 5 is start and 8 is offset, which places topology at 11 after first and last.
    const Input in = block_input(p, 5, 11);
    const std::uint64_t max_lag = u64_or(p, 2, 0), n_bins = u64_or(p, 4, 100);
    // Without last, the bound is the largest 64-bit value, meaning no upper limit. Unlike the atom
    // branch of msd_partial, nothing is clamped here; the core receives both bounds as given.
    const std::uint64_t first = u64_or(p, 9, 0), last = u64_or(p, 10, ~std::uint64_t{0});
    const double r_max = f64_or(p, 3, 0.0);
    return end_to_end_codec().to_dict(run(
        [&] { return analysis::end_to_end_partial(in.trajectory, in.group, max_lag, r_max, n_bins, first, last); }));
}

py::object end_to_end_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("end_to_end_from_partial", {"part", "dt"}, 1, args, kwargs);
    // dt is used as given, with no multiplication by a step as in compute_end_to_end, because this
    // call has no frame range to take one from.
    return end_to_end_dict(analysis::finish_end_to_end(end_to_end_codec().from_dict(p[0]), f64_or(p, 1, 1.0)));
}

// --- bond orientation autocorrelation ---------------------------------------------------------

const PartialCodec<analysis::BondAcfPartial>& bond_acf_codec() {
    using P = analysis::BondAcfPartial;
    // Only sums and counts are stored, so blocks can be added; the time step enters later, in
    // bond_acf_from_partial.
    static const auto codec = PartialCodec<P>()
                                  .field("p1_sums", &P::p1_sums)
                                  .field("p2_sums", &P::p2_sums)
                                  .field("bonds", &P::bonds)
                                  .field("frames", &P::frames);
    return codec;
}

// Shared by the direct and the merged route, which keeps their result keys identical.
py::dict bond_acf_dict(const analysis::BondAcfResult& r) {
    py::dict out;
    out["time"] = py_arrays::vector_array(r.time);
    out["p1"] = py_arrays::vector_array(r.p1);
    out["p2"] = py_arrays::vector_array(r.p2);
    return out;
}

py::object compute_bond_acf(const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_bond_acf", {"input", "query", "max_lag", "dt", "start", "stop", "step", "topology"}, 2, args, kwargs);
    const Input in = whole_input(p, 4, 7);
    // Scales dt by the stride, so the lag times are those between kept frames: dt = 0.5 with step
    // 4 gives 2.0.
    const double dt = f64_or(p, 3, 1.0) * static_cast<double>(frame_range(p, 4).step);
    const std::uint64_t max_lag = u64_or(p, 2, 0);
    return bond_acf_dict(run([&] { return analysis::compute_bond_acf(in.trajectory, in.group, max_lag, dt); }));
}

py::object bond_acf_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("bond_acf_partial",
             {"path", "query", "max_lag", "start", "stop", "step", "offset", "first", "last", "topology"}, 2, args, kwargs);
    const Input in = block_input(p, 3, 9);
    // first and last count bonds here, not atoms or molecules; left out, they span from 0 to the
    // largest 64-bit value.
    const std::uint64_t max_lag = u64_or(p, 2, 0), first = u64_or(p, 7, 0), last = u64_or(p, 8, ~std::uint64_t{0});
    return bond_acf_codec().to_dict(
        run([&] { return analysis::bond_acf_partial(in.trajectory, in.group, max_lag, first, last); }));
}

py::object bond_acf_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("bond_acf_from_partial", {"part", "dt"}, 1, args, kwargs);
    // The partial holds no stride, so the caller has to include it in dt. To match
    // compute_bond_acf with dt = 0.5 and step 4, blocks read with step 4 need dt = 2.0 here.
    return bond_acf_dict(analysis::finish_bond_acf(bond_acf_codec().from_dict(p[0]), f64_or(p, 1, 1.0)));
}

// --- persistence length -----------------------------------------------------------------------

const PartialCodec<analysis::PersistencePartial>& persistence_codec() {
    using P = analysis::PersistencePartial;
    // length_sum and bond_samples travel as separate totals because a mean bond length from each
    // block could not be merged without its sample count.
    static const auto codec = PartialCodec<P>()
                                  .field("cos_sums", &P::cos_sums)
                                  .field("counts", &P::counts)
                                  .field("length_sum", &P::length_sum)
                                  .field("bond_samples", &P::bond_samples);
    return codec;
}

// Mixes arrays along the chain with single numbers: the fitted values become plain Python floats
// and the number of fit points an int.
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
    Params p("compute_persistence", {"input", "query", "max_separation", "start", "stop", "step", "topology"}, 2, args, kwargs);
    // There is no dt among the parameters, since correlations are taken along the chain and not
    // over time; start is therefore already at index 3.
    const Input in = whole_input(p, 3, 6);
    const std::uint64_t max_separation = u64_or(p, 2, 0);
    return persistence_dict(run([&] { return analysis::compute_persistence(in.trajectory, in.group, max_separation); }));
}

py::object persistence_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("persistence_partial", {"path", "query", "max_separation", "start", "stop", "step", "offset", "topology"}, 2,
             args, kwargs);
    // There are no first and last parameters here, so work is divided by frames alone and each
    // block covers the whole group.
    const Input in = block_input(p, 3, 7);
    const std::uint64_t max_separation = u64_or(p, 2, 0);
    return persistence_codec().to_dict(
        run([&] { return analysis::persistence_partial(in.trajectory, in.group, max_separation); }));
}

py::object persistence_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("persistence_from_partial", {"part"}, 1, args, kwargs);
    // Takes nothing but the part, as the sums hold what the fit needs.
    return persistence_dict(analysis::finish_persistence(persistence_codec().from_dict(p[0])));
}

// --- density profiles ------------------------------------------------------------------------

analysis::DensityProfileSettings density_settings(const Params& p, std::size_t k) {
    // Reads four consecutive parameters from k on: axis, bins, mass and symmetric. Both density
    // functions list them in this order from index 2. When axis is absent, the default of the
    // settings struct stays in place.
    analysis::DensityProfileSettings s;
    if (p.given(k)) {
        const std::string axis = py_args::to_str(p[k], "axis");
        // The whole string is compared, so "X", "xy" and an empty string are refused. The
        // subtraction below depends on this check, as it looks at the first character alone.
        if (axis != "x" && axis != "y" && axis != "z") py_args::raise(PyExc_ValueError, "axis must be 'x', 'y' or 'z'");
        // Turns the letter into an index by its distance from 'x': "x" gives 0, "y" gives 1 and
        // "z" gives 2.
        s.axis = axis[0] - 'x';
    }
    s.bins = u64_or(p, k + 1, 100);
    s.mass = bool_or(p, k + 2);
    s.symmetric = bool_or(p, k + 3);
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
                    // The tuple order is axis, bins, mass, symmetric, and the reader below unpacks
                    // by position, so both must change together. The axis is stored as its number,
                    // not its letter.
                    return py::make_tuple(part.settings.axis, part.settings.bins, part.settings.mass, part.settings.symmetric);
                },
                [](py::handle value, P& part) {
                    const auto items = py_args::to_items(value, "settings");
                    // The length is checked before the items are indexed, so a short tuple gives
                    // this message and not a read past the end.
                    if (items.size() != 4) py_args::raise(PyExc_ValueError, "settings must be (axis, bins, mass, symmetric)");
                    // The braces fill the struct by position, so the order has to follow the
                    // declaration order of its members as well as the tuple.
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
    Params p("compute_density_profile",
             {"input", "query", "axis", "bins", "mass", "symmetric", "start", "stop", "step", "topology"}, 2, args, kwargs);
    // The settings are parsed before the input is read, so a bad axis fails at once and not after
    // a long trajectory has been loaded.
    const auto settings = density_settings(p, 2);
    const Input in = whole_input(p, 6, 9);
    return density_dict(run([&] { return analysis::compute_density_profile(in.trajectory, in.group, settings); }));
}

py::object density_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("density_partial",
             {"path", "query", "axis", "bins", "mass", "symmetric", "start", "stop", "step", "offset", "topology"}, 2, args,
             kwargs);
    const auto settings = density_settings(p, 2);
    // Index 6 is start and 9 is offset, with topology following at 10; the settings occupy 2 to 5.
    const Input in = block_input(p, 6, 10);
    return density_codec().to_dict(run([&] { return analysis::density_partial(in.trajectory, in.group, settings); }));
}

py::object density_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("density_from_partial", {"part"}, 1, args, kwargs);
    // The bins and axis come from the part itself, so they cannot be changed at this stage.
    return density_dict(analysis::finish_density(density_codec().from_dict(p[0])));
}

}  // namespace

void register_polymer_functions(py::module_& m) {
    // The compute functions share this frame text through fmt::format. The partial forms write
    // theirs out, because offset follows step there.
    const char* frames = "start=None, stop=None, step=None";
    // Shortens registration for functions with the plain args and kwargs form. The formatted
    // signature and the docstring may be temporaries, as pybind11 copies the text during m.def.
    // The signature is documentation: the defaults that take effect are those in the functions
    // above, so both places need the same values.
    const auto def = [&](const char* name, py::object (*f)(const py::args&, const py::kwargs&), const std::string& signature,
                         const char* doc) { m.def(name, f, signature_doc(signature.c_str(), doc).c_str()); };
    def("compute_end_to_end", &compute_end_to_end,
        fmt::format("compute_end_to_end(input, query, max_lag=0, dt=1.0, r_max=0.0, n_bins=100, {}, topology=None)", frames),
        "End-to-end vectors R of each molecule (last minus first selected atom): per-frame <R^2> (time, r2), the "
        "autocorrelation <R(t).R(0)>/<R^2> (lag_time, acf), the distribution of |R| (r, p) and mean_r2.");
    def("end_to_end_partial", &end_to_end_partial,
        "end_to_end_partial(path, query, max_lag=0, r_max=0.0, n_bins=100, start=None, stop=None, step=None, "
        "offset=None, first=None, last=None, topology=None)",
        "End-to-end sums of the molecules first to last over every frame, to merge with end_to_end_merge.");
    // merge_function needs a codec and a core merge function besides the Python arguments, so a
    // lambda supplies them. The name appears twice, once for registration and once for Params, and
    // the two must agree.
    m.def("end_to_end_merge", [](const py::args& a, const py::kwargs& k) {
        return merge_function("end_to_end_merge", end_to_end_codec(), analysis::merge_end_to_end, a, k);
    }, signature_doc("end_to_end_merge(parts)", "Sum of end-to-end partial results.").c_str());
    def("end_to_end_from_partial", &end_to_end_from_partial, "end_to_end_from_partial(part, dt=1.0)",
        "The compute_end_to_end dict of a merged partial result.");

    def("compute_bond_acf", &compute_bond_acf,
        fmt::format("compute_bond_acf(input, query, max_lag=0, dt=1.0, {}, topology=None)", frames),
        "Bond orientation autocorrelation of the selection's bonds: time, p1 = <u(t).u(0)>, p2 = <P2(u(t).u(0))>.");
    def("bond_acf_partial", &bond_acf_partial,
        "bond_acf_partial(path, query, max_lag=0, start=None, stop=None, step=None, offset=None, first=None, "
        "last=None, topology=None)",
        "Bond autocorrelation sums of the bonds first to last, to merge with bond_acf_merge.");
    m.def("bond_acf_merge", [](const py::args& a, const py::kwargs& k) {
        return merge_function("bond_acf_merge", bond_acf_codec(), analysis::merge_bond_acf, a, k);
    }, signature_doc("bond_acf_merge(parts)", "Sum of bond autocorrelation partial results.").c_str());
    def("bond_acf_from_partial", &bond_acf_from_partial, "bond_acf_from_partial(part, dt=1.0)",
        "The compute_bond_acf dict of a merged partial result.");

    def("compute_persistence", &compute_persistence,
        fmt::format("compute_persistence(input, query, max_separation=0, {}, topology=None)", frames),
        "<cos theta(s)> of bonds s apart along each chain, the mean bond length and the persistence length fitted "
        "to its decay.");
    def("persistence_partial", &persistence_partial,
        "persistence_partial(path, query, max_separation=0, start=None, stop=None, step=None, offset=None, "
        "topology=None)",
        "Bond correlation sums of a block of frames, to merge with persistence_merge.");
    // Same pattern as the other merges: the codec has to be the one persistence_partial writes
    // with, or the keys will not match.
    m.def("persistence_merge", [](const py::args& a, const py::kwargs& k) {
        return merge_function("persistence_merge", persistence_codec(), analysis::merge_persistence, a, k);
    }, signature_doc("persistence_merge(parts)", "Sum of persistence partial results.").c_str());
    def("persistence_from_partial", &persistence_from_partial, "persistence_from_partial(part)",
        "The compute_persistence dict of a merged partial result.");

    def("compute_density_profile", &compute_density_profile,
        fmt::format("compute_density_profile(input, query, axis='z', bins=100, mass=False, symmetric=False, {}, "
                    "topology=None)",
                    frames),
        "Number density (1/A^3) or mass density (g/cm^3) of the selection along a cell axis: position (A), "
        "density.");
    def("density_partial", &density_partial,
        "density_partial(path, query, axis='z', bins=100, mass=False, symmetric=False, start=None, stop=None, "
        "step=None, offset=None, topology=None)",
        "Density profile sums of a block of frames, to merge with density_merge.");
    // Merging works on whole density partials, so their settings pass through the codec along with
    // the sums.
    m.def("density_merge", [](const py::args& a, const py::kwargs& k) {
        return merge_function("density_merge", density_codec(), analysis::merge_density, a, k);
    }, signature_doc("density_merge(parts)", "Sum of density profile partial results.").c_str());
    def("density_from_partial", &density_from_partial, "density_from_partial(part)",
        "The compute_density_profile dict of a merged partial result.");
}

}  // namespace zolt::py_functions
