#include "common/domain_args.hpp"

#include "common/args.hpp"
#include "common/errors.hpp"

namespace zolt::py_args {

namespace py = pybind11;

assembly::Packing packing_arg(py::handle value) {
    const std::string mode = to_str(value, "packing");
    return py_errors::value_error([&] { return assembly::packing_from_name(mode); });
}

std::optional<construct::Tacticity> tacticity_arg(py::handle value, const char* arg_name) {
    const std::optional<std::string> text = to_opt_str(value, arg_name);
    if (!text) return std::nullopt;
    for (const auto& [name, tacticity] : construct::kTacticityNames) {
        if (*text == name) return tacticity;
    }
    raise(PyExc_ValueError, std::string(arg_name) + " must be None, 'isotactic', 'syndiotactic' or 'atactic' (got '" +
                                *text + "')");
}

analysis::RdfExclusion rdf_exclusion_arg(py::handle value) {
    const std::optional<std::string> name = to_opt_str(value, "exclude");
    if (!name) return analysis::RdfExclusion::none;
    const auto exclusion = analysis::rdf_exclusion_from_name(*name);
    if (!exclusion) raise(PyExc_ValueError, "exclude must be None or \"molecule\"");
    return *exclusion;
}

std::string path_arg(py::handle value, const char* arg_name) {
    return to_str(py::module_::import("os").attr("fspath")(value), arg_name);
}

std::array<double, 3> box_size_arg(py::handle value) {
    const auto items = to_items(value, "box_size");
    if (items.size() != 3) raise(PyExc_ValueError, "Box size must be a list of 3 floats");
    return {to_f64(items[0], "box_size"), to_f64(items[1], "box_size"), to_f64(items[2], "box_size")};
}

}  // namespace zolt::py_args
