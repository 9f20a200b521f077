/*
 * Turns the keywords shared by the relax methods into optimizer settings: defaults first, then
 * each given value over its default.
 */
#include "relax_args.hpp"

#include "args.hpp"
#include "zolt/forcefield/relaxation.hpp"

namespace zolt::py_args {

forcefield::UffOptimizer parse_relax_args(const char* function, const py::args& args, const py::kwargs& kwargs) {
    // A name's position here is the index used with given and p below, so reordering the list
    // means renumbering those lines.
    Params p(function, {"steps", "threshold", "verbose", "num_threads", "cutoff", "history_size"}, 0, args, kwargs);
    forcefield::RelaxRequest r{.steps = 1000, .threshold = 1.0, .num_threads = 0, .cutoff = 6.0, .history_size = 10,
                               .verbose = true};
    if (p.given(0)) r.steps = to_u64(p[0], "steps");
    if (p.given(1)) r.threshold = to_f64(p[1], "threshold");
    if (p.given(2)) r.verbose = to_bool(p[2], "verbose");
    if (p.given(3)) r.num_threads = to_u64(p[3], "num_threads");
    if (p.given(4)) r.cutoff = to_f64(p[4], "cutoff");
    if (p.given(5)) r.history_size = to_u64(p[5], "history_size");
    // Tested on the merged value, after all six conversions have succeeded.
    if (r.history_size == 0) raise(PyExc_ValueError, "history_size must be at least 1");
    return forcefield::relaxation_settings(r);
}

}  // namespace zolt::py_args
