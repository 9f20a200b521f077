// build_system, recipe_equilibrate_settings, run_analyze_cli and run_build_cli: the recipe build,
// the recipe's equilibration settings and the two commands.
#include <fmt/format.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "build/py_builder.hpp"
#include "common/py_functions.hpp"
#include "system/py_system.hpp"
#include "zolt/assembly/builder.hpp"
#include "zolt/cli/analyze.hpp"
#include "zolt/cli/build.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;

namespace {

py::object build_system(const py::args& args, const py::kwargs& kwargs) {
    Params p("build_system", args, kwargs);
    const std::string path = py_args::to_str(p[0], "recipe_path");
    assembly::Builder builder(py_errors::with_prefix(PyExc_RuntimeError, "Failed to load recipe: ",
                                                     [&] { return assembly::Recipe::from_yaml(path); }));
    py_classes::build_in_place(builder);
    return py::cast(py_classes::PySystem::from_core(std::move(*builder.system)));
}

// The `equilibrate` section of a recipe as written, key by key, with the system's temperature
// when the section names none; the recipe must be valid as a whole.
py::dict recipe_equilibrate_settings(const py::args& args, const py::kwargs& kwargs) {
    Params p("recipe_equilibrate_settings", args, kwargs);
    const std::string path = py_args::to_str(p[0], "recipe_path");
    const assembly::Recipe recipe = py_errors::with_prefix(PyExc_RuntimeError, "Failed to load recipe: ", [&] {
        return assembly::parse_recipe(util::read_text_file(path));
    });
    py::dict out;
    for (const auto& [key, value] : recipe.equilibrate) out[py::str(key)] = py::str(value);
    if (!out.contains("temperature") && recipe.system.temperature) {
        out["temperature"] = py::str(fmt::format("{}", *recipe.system.temperature));
    }
    return out;
}

// A command run as its program runs, printing through the output channel (which the module
// routes to sys.stdout and sys.stderr); where the program would end (help, version, a bad
// command line) SystemExit is raised with its status instead, as argparse does.
template <typename Options>
void run_command(cli::CommandParse<Options> (*parse)(const std::vector<std::string>&), void (*run)(const Options&),
                 const char* function, const py::args& args, const py::kwargs& kwargs) {
    Params p(function, args, kwargs);
    const std::vector<std::string> argv = py_args::to_str_list(p[0], "args");
    const cli::CommandParse<Options> parsed = parse(argv);
    if (!parsed.options) {
        util::write(util::Stream::out, parsed.out);
        util::write(util::Stream::err, parsed.err);
        PyErr_SetObject(PyExc_SystemExit, py::int_(parsed.exit_code).ptr());
        throw py::error_already_set();
    }
    py_host::without_gil([&] { run(*parsed.options); });
}

}  // namespace

void register_command_functions(py::module_& m) {
    m.def("build_system", &build_system,
          py_api::docstring("build_system").c_str());
    m.def("recipe_equilibrate_settings", &recipe_equilibrate_settings,
          py_api::docstring("recipe_equilibrate_settings").c_str());
}

void register_cli_functions(py::module_& m) {
    m.def("run_analyze_cli", [](const py::args& a, const py::kwargs& k) { run_command(cli::parse_analyze_args, cli::run_analyze, "run_analyze_cli", a, k); },
          py_api::docstring("run_analyze_cli").c_str());
    m.def("run_build_cli", [](const py::args& a, const py::kwargs& k) { run_command(cli::parse_build_args, cli::run_build, "run_build_cli", a, k); },
          py_api::docstring("run_build_cli").c_str());
}

}  // namespace zolt::py_functions
