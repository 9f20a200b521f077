// build_system, run_analyze_cli and run_build_cli: the recipe build and the two commands.
#include "args.hpp"
#include "borrow.hpp"
#include "errors.hpp"
#include "py_functions.hpp"
#include "py_system.hpp"
#include "zolt/assembly/builder.hpp"
#include "zolt/cli/analyze.hpp"
#include "zolt/cli/build.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;

namespace {

// Does in one call what load_recipe and build do on a Python Builder, with a local builder that no
// other code can reach, hence no borrow flag.
py::object build_system(const py::args& args, const py::kwargs& kwargs) {
    Params p("build_system", {"recipe_path"}, 1, args, kwargs);
    const std::string path = py_args::to_str(p[0], "recipe_path");
    assembly::Builder builder(py_errors::with_prefix(PyExc_RuntimeError, "Failed to load recipe: ",
                                                     [&] { return assembly::Recipe::from_yaml(path); }));
    // The templates must exist before build(). An error here is passed on without the "Build
    // failed: " prefix.
    builder.make_smiles_templates();
    py_errors::with_prefix(PyExc_RuntimeError, "Build failed: ", [&] { builder.build(); });
    // The builder dies with this function, so its system is moved out, where Builder.build has to
    // copy. This relies on build() having set the system whenever it returns normally.
    return py::cast(py_classes::PySystem::from_core(std::move(*builder.system)));
}

// The commands print to the process's standard output; Python's own buffer is flushed first
// so the lines appear in order.
void run_command(void (*command)(const std::vector<std::string>&), const char* function, const py::args& args,
                 const py::kwargs& kwargs) {
    Params p(function, {"args"}, 1, args, kwargs);
    // A plain string is refused, so the arguments come as a list such as ["a", "b"]. They are
    // converted before the flush, and a bad list stops the call before anything is printed.
    const std::vector<std::string> argv = py_args::to_str_list(p[0], "args");
    py::module_::import("sys").attr("stdout").attr("flush")();
    command(argv);
}

}  // namespace

// The docstring is passed as c_str() of a temporary, which lives until the def call ends.
void register_command_functions(py::module_& m) {
    m.def("build_system", &build_system,
          signature_doc("build_system(recipe_path)", "Build a system from a recipe YAML file.").c_str());
}

// Each lambda binds its command and its Python name, which leaves pybind11 the plain (args,
// kwargs) form and lets argument errors name the function the user called.
void register_cli_functions(py::module_& m) {
    m.def("run_analyze_cli", [](const py::args& a, const py::kwargs& k) { run_command(cli::run_analyze_cli, "run_analyze_cli", a, k); },
          signature_doc("run_analyze_cli(args)", "Helper function to run the analyze CLI logic from Python").c_str());
    m.def("run_build_cli", [](const py::args& a, const py::kwargs& k) { run_command(cli::run_build_cli, "run_build_cli", a, k); },
          signature_doc("run_build_cli(args)").c_str());
}

}  // namespace zolt::py_functions
