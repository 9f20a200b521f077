// frame_index and the partial analyses (rdf_partial, msd_partial, rg_partial) with their merges:
// the pieces a task scheduler spreads over workers, each reading its own frames from a file.
#include <algorithm>

#include "args.hpp"
#include "borrow.hpp"
#include "domain_args.hpp"
#include "domain_args.hpp"
#include "errors.hpp"
#include "host_hooks.hpp"
#include "numpy_out.hpp"
#include "partial_codec.hpp"
#include "py_functions.hpp"
#include "trajectory_args.hpp"
#include "zolt/analysis/molecule_msd.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/query_groups.hpp"
#include "zolt/analysis/radius_of_gyration.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/io/frame_index.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;
using py_partials::PartialCodec;
using py_trajectory::read_block;
using py_trajectory::topology_arg;

namespace {

// Lets an analysis be cut into pieces: frame_index lists where frames start, a partial function
// reads one block of frames and returns its sums as a dict, a merge function adds such dicts, and
// a from_partial function turns the total into the final result. The codecs translate between the
// dicts and the core's partial structs, so the three steps share one set of keys. Per-block
// computation runs with the interpreter lock released, after the arguments are converted and
// before Python results are built. rg_partial stands apart: it returns finished values and has no
// merge step here.
py::object frame_index(const py::args& args, const py::kwargs& kwargs) {
    Params p("frame_index", {"path"}, 1, args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const auto frames = py_host::without_gil([&] { return io::index_trajectory(path); });
    py::list out;
    for (const auto& f : frames) out.append(py::make_tuple(f.offset, f.n_atoms));
    return out;
}

const PartialCodec<analysis::RdfPartial>& rdf_codec() {
    using P = analysis::RdfPartial;
    // Built once, on the first call, and shared from then on. The strings are the dict keys that
    // workers exchange, so renaming one makes stored or differently built partials unreadable.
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
    Params p("rdf_partial",
             {"path", "query", "r_max", "n_bins", "start", "stop", "step", "offset", "exclude", "topology"}, 2, args,
             kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    // The defaults here and for n_bins are repeated in the signature text in
    // register_partial_functions; change them together.
    const double r_max = p.given(2) ? py_args::to_f64(p[2], "r_max") : 10.0;
    const std::uint64_t n_bins = p.given(3) ? py_args::to_u64(p[3], "n_bins") : 200;
    const analysis::RdfExclusion exclusion = py_args::rdf_exclusion_arg(p[8]);
    py_errors::value_error([&] { analysis::check_rdf_cutoff(r_max); });  // before the input is read
    // The 4 is the index of "start"; read_block takes start, stop, step and offset from four
    // consecutive positions, here 4 to 7. Topology sits at 9, after exclude, so a parameter
    // inserted earlier shifts these numbers.
    const Trajectory trajectory = read_block(path, p, 4, topology_arg(p, 9));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const auto [a, b] = py_errors::value_error([&] { return analysis::analysis_group_pair(engine, query, trajectory.n_atoms); });
    // value_error wraps without_gil and not the other way round, so an exception from the core has
    // left the unlocked region before it is turned into a Python error, which needs the lock.
    return rdf_codec().to_dict(py_errors::value_error(
        [&] { return py_host::without_gil([&] { return analysis::rdf_partial(trajectory, a, b, r_max, n_bins, exclusion); }); }));
}

py::object rdf_merge(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_merge", {"parts"}, 1, args, kwargs);
    return py_partials::merge_dicts(rdf_codec(), p[0], analysis::merge_rdf);
}

py::object rdf_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rdf_from_partial", {"part", "coordination"}, 1, args, kwargs);
    // An absent flag counts as false, which gives the two-element result without the coordination
    // number.
    const bool coordination = p.given(1) && py_args::to_bool(p[1], "coordination");
    return rdf_tuple(analysis::normalise_rdf(rdf_codec().from_dict(p[0])), coordination);
}

const PartialCodec<analysis::MsdPartial>& msd_codec() {
    using P = analysis::MsdPartial;
    static const auto codec =
        PartialCodec<P>()
            .custom(
                "sums",
                [](const P& part) -> py::object {
                    // The lag count is taken from the first axis, so the three vectors must have
                    // equal length for the (3, lags) shape to hold.
                    const std::size_t lags = part.sums[0].size();
                    std::vector<double> sums;
                    // The axes are laid end to end, one row each: with 4 lags the 12 values hold
                    // the first axis at 0 to 3, the second at 4 to 7 and the third at 8 to 11.
                    for (const auto& axis : part.sums) sums.insert(sums.end(), axis.begin(), axis.end());
                    return py_arrays::matrix_array(sums, 3, lags);
                },
                [](py::handle value, P& part) {
                    // ensure returns a null array instead of throwing when the value cannot be
                    // converted, so the null test below has to come before the shape is read. The
                    // c_style flag guarantees contiguous rows, by a copy if needed.
                    const auto sums = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
                        py::reinterpret_borrow<py::object>(value));
                    if (!sums || sums.ndim() != 2 || sums.shape(0) != 3) {
                        py_args::raise(PyExc_ValueError, "sums must be a (3, lags) array");
                    }
                    const auto lags = static_cast<std::size_t>(sums.shape(1));
                    // This pointer arithmetic relies on the contiguous row layout requested above.
                    // With 4 lags, c = 1 copies elements 4 up to but not including 8; zero lags
                    // give three empty vectors.
                    for (std::size_t c = 0; c < 3; ++c) part.sums[c].assign(sums.data() + c * lags, sums.data() + (c + 1) * lags);
                })
            .field("entries", &P::entries)
            .field("frames", &P::frames);
    return codec;
}

py::object msd_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_partial",
             {"path", "query", "max_lag", "start", "stop", "step", "offset", "first", "last", "molecules", "topology"}, 2,
             args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const std::uint64_t max_lag = p.given(2) ? py_args::to_u64(p[2], "max_lag") : 0;
    const bool molecules = p.given(9) && py_args::to_bool(p[9], "molecules");
    const Trajectory trajectory = read_block(path, p, 3, topology_arg(p, 10));
    const analysis::SelectionEngine engine(trajectory.atoms);
    analysis::Selection group = py_errors::value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    // Entries (atoms, or molecules) beyond the end are none, so blocks can be planned from the
    // atom count.
    const std::size_t first = p.given(7) ? py_args::to_u64(p[7], "first") : 0;
    // The largest size_t stands for "to the end", because it is cut down to the real entry count
    // later.
    const std::size_t last = p.given(8) ? py_args::to_u64(p[8], "last") : ~std::size_t{0};
    return msd_codec().to_dict(py_errors::value_error([&] {
        return py_host::without_gil([&] {
            // For molecules the bounds go to the core uncut, since group.size() counts atoms and
            // not molecules.
            if (molecules) return analysis::molecule_msd_partial(trajectory, group, max_lag, first, last);
            // Both bounds are clamped so the iterators stay inside the group. With 10 atoms, first
            // 8 and last 20 give entries 8 and 9; first 12 gives an empty block, and so does first
            // 5 with last 3, because the start is limited to end.
            const std::size_t end = std::min(last, group.size());
            const analysis::Selection block(group.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                                            group.begin() + static_cast<std::ptrdiff_t>(end));
            return analysis::msd_partial(trajectory, block, max_lag);
        });
    }));
}

py::object msd_merge(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_merge", {"parts"}, 1, args, kwargs);
    return py_partials::merge_dicts(msd_codec(), p[0], analysis::merge_msd);
}

py::object msd_from_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("msd_from_partial", {"part", "dt"}, 1, args, kwargs);
    // The MSD partial carries no time step or frame stride, so dt must be the spacing of the
    // frames that were read: frames 2.0 apart taken with step 5 need dt = 10.0.
    const double dt = p.given(1) ? py_args::to_f64(p[1], "dt") : 1.0;
    const analysis::MsdResult result = analysis::finish_msd(msd_codec().from_dict(p[0]), dt);
    py::dict out;
    out["time"] = py_arrays::vector_array(result.time);
    out["msd"] = py_arrays::vector_array(result.msd);
    return out;
}

py::object rg_partial(const py::args& args, const py::kwargs& kwargs) {
    Params p("rg_partial", {"path", "query", "dt", "start", "stop", "step", "offset", "topology"}, 2, args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    const std::string query = py_args::to_str(p[1], "query");
    const double dt = p.given(2) ? py_args::to_f64(p[2], "dt") : 1.0;
    // The frame parameters start at index 3 here because dt takes position 2.
    const Trajectory trajectory = read_block(path, p, 3, topology_arg(p, 7));
    const analysis::SelectionEngine engine(trajectory.atoms);
    const analysis::Selection group = py_errors::value_error([&] { return analysis::analysis_group(engine, query, trajectory.n_atoms); });
    const analysis::RgResult result =
        py_errors::value_error([&] { return py_host::without_gil([&] { return analysis::compute_rg(trajectory, group, dt); }); });
    // The result goes straight into a dict without a codec, together with the number of frames in
    // this block.
    return rg_result_dict(result, trajectory.n_frames);
}

}  // namespace

void register_partial_functions(py::module_& m) {
    m.def("frame_index", &frame_index,
          signature_doc("frame_index(path)",
                        "(byte offset, atom count) of every frame of a trajectory file (byte offsets of the "
                        "decompressed text for a gzip file).")
              .c_str());
    m.def("rdf_partial", &rdf_partial,
          signature_doc("rdf_partial(path, query, r_max=10.0, n_bins=200, start=None, stop=None, step=None, offset=None, "
                        "exclude=None, topology=None)",
                        "RDF pair counts of a block of frames, to merge with rdf_merge.")
              .c_str());
    m.def("rdf_merge", &rdf_merge, signature_doc("rdf_merge(parts)", "Sum of RDF partial results.").c_str());
    m.def("rdf_from_partial", &rdf_from_partial,
          signature_doc("rdf_from_partial(part, coordination=False)",
                        "(r, g_r) of a merged RDF partial result; (r, g_r, n_r) with the coordination number.")
              .c_str());
    m.def("msd_partial", &msd_partial,
          signature_doc("msd_partial(path, query, max_lag=0, start=None, stop=None, step=None, offset=None, first=None, "
                        "last=None, molecules=False, topology=None)",
                        "MSD displacement sums of the group entries first to last (past the end: none), or of the "
                        "molecules first to last with molecules=True, to merge with msd_merge.")
              .c_str());
    m.def("msd_merge", &msd_merge, signature_doc("msd_merge(parts)", "Sum of MSD partial results.").c_str());
    m.def("msd_from_partial", &msd_from_partial,
          signature_doc("msd_from_partial(part, dt=1.0)", "MSD of a merged MSD partial result.").c_str());
    m.def("rg_partial", &rg_partial,
          signature_doc("rg_partial(path, query, dt=1.0, start=None, stop=None, step=None, offset=None, topology=None)",
                        "Radius of gyration of a block of frames.")
              .c_str());
}

}  // namespace zolt::py_functions
