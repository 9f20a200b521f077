// Molecules made from SMILES strings and polymer chains.
#include "args.hpp"
#include "py_molecule.hpp"

namespace zolt::py_classes {

namespace py = pybind11;

std::optional<construct::Tacticity> tacticity_arg(py::handle value, const char* arg_name) {
    const auto text = py_args::to_opt_str(value, arg_name);
    if (text == "isotactic") return construct::Tacticity::Isotactic;
    if (text == "syndiotactic") return construct::Tacticity::Syndiotactic;
    if (text == "atactic") return construct::Tacticity::Atactic;
    return std::nullopt;
}

}  // namespace zolt::py_classes
