/*
 * Parses the relax keywords by position or name and hands them to the core as one request, from
 * which it makes the optimizer settings.
 */
#include "common/relax_args.hpp"

#include "common/args.hpp"
#include "zolt/forcefield/relaxation.hpp"

namespace zolt::py_args {

forcefield::UffOptimizer parse_relax_args(const char* function, const py::args& args, const py::kwargs& kwargs) {
    // The indices below follow the declared parameter order, but designated initialisers must
    // follow the struct's member order, which is why p[2] is read last.
    Params p(function, args, kwargs);
    // None for steps or threshold keeps the command's settings: 1000 steps, 1.0 kcal/mol/Å.
    const forcefield::RelaxRequest r{.steps = p.given(0) ? to_u64(p[0], "steps") : 1000,
                                     .threshold = p.given(1) ? to_f64(p[1], "threshold") : 1.0,
                                     .num_threads = to_u64(p[3], "num_threads"),
                                     .cutoff = to_f64(p[4], "cutoff"),
                                     .history_size = to_u64(p[5], "history_size"),
                                     .verbose = to_bool(p[2], "verbose")};
    if (r.history_size == 0) raise(PyExc_ValueError, "history_size must be at least 1");
    return forcefield::relaxation_settings(r);
}

}  // namespace zolt::py_args
