// The extension module: output and interrupts, logging, the process-wide pool, the classes, the version and the
// module functions, registered in that order.
#include <pybind11/pybind11.h>

#include "common/api.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "common/py_functions.hpp"
#include "molecule/py_molecule.hpp"
#include "build/py_builder.hpp"
#include "system/py_system.hpp"
#include "zolt/util/log.hpp"
#include "zolt/util/thread_pool.hpp"

namespace py = pybind11;

// Runs once, when the interpreter first imports the module. The host hooks come first, so that
// core output from the later steps already goes to Python's streams. A Python error raised in here
// makes the import fail.
PYBIND11_MODULE(zolt, m) {
    // The options last as long as this object, so it has to stay in scope until the last function
    // is registered. Signatures are switched off because pybind11 would otherwise put its own
    // generated ones into the docstrings.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "";

    zolt::py_host::install_host_hooks();
    zolt::util::install_console_logger();
    zolt::util::init_global_pool_at_import();

    zolt::py_errors::register_error_translation(m);
    zolt::py_classes::register_builder(m);
    zolt::py_classes::register_system(m);
    zolt::py_classes::register_molecule(m);
    m.attr("__version__") = ZOLT_VERSION;

    zolt::py_functions::register_analysis_functions(m);
    zolt::py_functions::register_partial_functions(m);
    zolt::py_functions::register_polymer_functions(m);
    zolt::py_functions::register_command_functions(m);
    zolt::py_functions::register_from_ase(m);
    zolt::py_functions::register_from_rdkit(m);
    zolt::py_functions::register_cli_functions(m);
    m.def("_declarations", &zolt::py_api::declarations_list,
          "The declarations of the module's interface, from which zolt.pyi is made.");
}
