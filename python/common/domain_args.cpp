/*
 * Turns Python arguments into the core's own choices and values, raising a Python exception for
 * input it refuses. The usual path has two stages: the shared conversions of args.hpp settle the
 * Python type, then a name table or a core function settles the value. Core calls that can throw
 * run inside value_error, which turns a zolt::Error into ValueError and lets other exceptions pass
 * unchanged. Nothing is kept between calls, so the converters can be called in any order.
 */
#include "common/domain_args.hpp"

#include <algorithm>
#include <iterator>

#include "common/args.hpp"
#include "common/errors.hpp"
#include "zolt/util/number_checks.hpp"

namespace zolt::py_args {

namespace py = pybind11;

// The text conversion stays outside value_error, so a wrong type keeps the exception that to_str
// raises; only the name lookup is translated. The next three functions follow the same pattern.
assembly::Packing packing_arg(py::handle value) {
    const std::string mode = to_str(value, "packing");
    return py_errors::value_error([&] { return assembly::packing_from_name(mode); });
}

assembly::ForceFieldChoice force_field_arg(py::handle value) {
    const std::string name = to_str(value, "force_field");
    return py_errors::value_error([&] { return assembly::force_field_from_name(name); });
}

forcefield::ChargeMethod charge_method_arg(py::handle value) {
    const std::string name = to_str(value, "charges");
    return py_errors::value_error([&] { return forcefield::parse_charge_method(name); });
}

forcefield::WaterModel water_model_arg(py::handle value) {
    const std::string name = to_str(value, "water_model");
    return py_errors::value_error([&] { return forcefield::parse_water_model(name); });
}

std::optional<construct::Tacticity> tacticity_arg(py::handle value, const char* arg_name) {
    const std::optional<std::string> text = to_opt_str(value, arg_name);
    if (!text) return std::nullopt;
    // A new entry in kTacticityNames is accepted here at once, but the message below spells the
    // names out and has to be extended by hand.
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
    // This lookup reports an unknown name by an empty optional instead of throwing, so the
    // ValueError is raised here and not through value_error.
    if (!exclusion) raise(PyExc_ValueError, "exclude must be None or \"molecule\"");
    return *exclusion;
}

// Fills one LengthDistribution from either form: a dict sets the kind and its parameters, anything
// else is read as a list of degrees. `n_chains` is compared with the list form only.
std::optional<construct::LengthDistribution> length_distribution_arg(py::handle value, std::uint64_t n_chains) {
    if (value.is_none()) return std::nullopt;
    construct::LengthDistribution lengths;
    if (PyDict_Check(value.ptr())) {
        const auto dict = py::reinterpret_borrow<py::dict>(value);
        // The explicit return type turns pybind11's lazy item accessor into an owned object.
        const auto item = [&](const char* key) -> py::object {
            if (!dict.contains(key)) raise(PyExc_ValueError, std::string("lengths needs the key '") + key + "'");
            return dict[key];
        };
        const std::string kind = to_str(item("kind"), "lengths");
        const auto named = std::find_if(std::begin(construct::kLengthKindNames), std::end(construct::kLengthKindNames),
                                        [&](const auto& entry) { return entry.first == kind; });
        if (named == std::end(construct::kLengthKindNames)) {
            raise(PyExc_ValueError, "lengths kind must be 'schulz_zimm', 'flory' or 'uniform' (got '" + kind + "')");
        }
        lengths.kind = named->second;
        lengths.mean_degree = to_f64(item("mean_degree"), "lengths");
        // For Flory the dispersity key is not read, so {"kind": "flory", "mean_degree": 50} is
        // complete; the other kinds raise when it is absent.
        if (lengths.kind != construct::LengthKind::Flory) lengths.dispersity = to_f64(item("dispersity"), "lengths");
    } else {
        // The list form leaves `kind` at its default. With n_chains 3, the list [10, 20] is
        // refused as "count is 3 but lengths lists 2 degree(s)".
        lengths.degrees = to_u64_list(value, "lengths");
        if (lengths.degrees.size() != n_chains) {
            raise(PyExc_ValueError, "count is " + std::to_string(n_chains) + " but lengths lists " +
                                        std::to_string(lengths.degrees.size()) + " degree(s)");
        }
    }
    // Both forms meet here, so the core's check of the values applies to each of them.
    py_errors::value_error([&] { construct::check_length_distribution(lengths); });
    return lengths;
}

// An absent key leaves its end unset, so an empty dict gives the same result as None.
construct::EndGroupSmiles end_groups_arg(py::handle value) {
    construct::EndGroupSmiles ends;
    if (value.is_none()) return ends;
    if (!PyDict_Check(value.ptr())) raise(PyExc_TypeError, "end_groups must be None or a dict with 'head' and/or 'tail'");
    // Walking over the dict, instead of asking for the two known keys, is what lets a misspelt key
    // be refused.
    for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
        const std::string end = to_str(key, "end_groups key");
        if (end == "head") ends.head = to_opt_str(item, "end_groups['head']");
        else if (end == "tail") ends.tail = to_opt_str(item, "end_groups['tail']");
        else raise(PyExc_ValueError, "end_groups keys are 'head' and 'tail' (got '" + end + "')");
    }
    return ends;
}

std::optional<assembly::Region> region_arg(py::handle value) {
    if (value.is_none()) return std::nullopt;
    const char* kShapes = "region must be None or a dict with one key, 'slab', 'box' or 'sphere'";
    if (!PyDict_Check(value.ptr())) raise(PyExc_TypeError, kShapes);
    const auto dict = py::reinterpret_borrow<py::dict>(value);
    // Must come before the dereference of begin() below, which needs an entry to exist.
    if (dict.size() != 1) raise(PyExc_ValueError, kShapes);
    const auto [key, fields] = *dict.begin();
    const std::string shape = to_str(key, "region key");
    // Checked before the shape name is, so {"ring": 1} raises this TypeError, while {"ring": {}}
    // gets as far as the final ValueError.
    if (!PyDict_Check(fields.ptr())) raise(PyExc_TypeError, "region['" + shape + "'] must be a dict");
    const auto inner = py::reinterpret_borrow<py::dict>(fields);
    const auto field = [&](const char* name) -> py::object {
        if (!inner.contains(name)) raise(PyExc_ValueError, "region['" + shape + "'] needs the key '" + name + "'");
        return inner[name];
    };
    const auto vector = [&](const char* name) {
        const auto row = to_f64_row<3>(field(name), "region");
        return Eigen::Vector3d(row[0], row[1], row[2]);
    };
    // The region functions run under value_error, so a zolt::Error they throw for the numbers
    // reaches Python as ValueError.
    return py_errors::value_error([&]() -> assembly::Region {
        if (shape == "slab") {
            const std::string axis = to_str(field("axis"), "region axis");
            if (axis != "x" && axis != "y" && axis != "z") raise(PyExc_ValueError, "region axis must be 'x', 'y' or 'z' (got '" + axis + "')");
            // The axis is one of three consecutive letters by now, so the subtraction gives its
            // index: 'x' is 0, 'y' is 1, 'z' is 2.
            return assembly::slab_region(axis[0] - 'x', to_f64(field("from"), "region"), to_f64(field("to"), "region"));
        }
        if (shape == "box") return assembly::box_region(vector("from"), vector("to"));
        if (shape == "sphere") return assembly::sphere_region(vector("center"), to_f64(field("radius"), "region"));
        raise(PyExc_ValueError, kShapes);
    });
}

// os.fspath runs first and raises TypeError itself for an object that is not path-like; to_str
// then converts what it returned.
std::string path_arg(py::handle value, const char* arg_name) {
    return to_str(py::module_::import("os").attr("fspath")(value), arg_name);
}

std::array<double, 3> box_size_arg(py::handle value) {
    // Uses to_items instead of to_f64_row<3> so that a wrong length gives the box's own message,
    // not the general one about a sequence of length 3.
    const auto items = to_items(value, "box_size");
    if (items.size() != 3) raise(PyExc_ValueError, "Box size must be a list of 3 floats");
    std::array<double, 3> box{};
    for (std::size_t k = 0; k < 3; ++k) {
        const double edge = to_f64(items[k], "box_size");
        box[k] = py_errors::value_error([&] { return util::positive_finite(edge, "argument 'box_size': each edge"); });
    }
    return box;
}

double density_arg(py::handle value) {
    const double density = to_f64(value, "density");
    return py_errors::value_error([&] { return util::positive_finite(density, "argument 'density'"); });
}

}  // namespace zolt::py_args
