// Molecules made from SMILES strings and polymer chains.
#include <fmt/format.h>

#include "args.hpp"
#include "borrow.hpp"
#include "errors.hpp"
#include "py_molecule.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;

// Turns a SMILES string or a monomer plus chain settings into a new Molecule. Arguments are
// converted up front, with tacticity_arg mapping the tacticity text to an enum or to no value; the
// core then builds the template, charges are assigned to it, and make_molecule wraps it.
// from_polymer reads the monomer in place, so it keeps that molecule's borrow flag shared until
// the chain is finished.
std::optional<construct::Tacticity> tacticity_arg(py::handle value, const char* arg_name) {
    const auto text = py_args::to_opt_str(value, arg_name);
    if (!text) return std::nullopt;
    // The match is exact and case-sensitive: "isotactic" is accepted, while "Isotactic" falls
    // through to the ValueError.
    if (text == "isotactic") return construct::Tacticity::Isotactic;
    if (text == "syndiotactic") return construct::Tacticity::Syndiotactic;
    if (text == "atactic") return construct::Tacticity::Atactic;
    py_args::raise(PyExc_ValueError, fmt::format("argument '{}': expected 'isotactic', 'syndiotactic' or 'atactic' (got {})",
                                                 arg_name, util::quoted(*text)));
}

namespace {

py::object from_smiles(const py::args& args, const py::kwargs& kwargs) {
    // The 1 is the number of leading parameters that must be given, here smiles; name may be left
    // out.
    Params p("from_smiles", {"smiles", "name"}, 1, args, kwargs);
    const std::string smiles = py_args::to_str(p[0], "smiles");
    const auto name = py_args::to_opt_str(p[1], "name");
    MoleculeTemplate templ = py_errors::with_prefix(PyExc_RuntimeError, "Failed to parse SMILES: ",
                                                    [&] { return construct::parse_smiles(smiles); });
    charges::assign_partial_charges(templ);
    return make_molecule(std::move(templ), name);
}

py::object from_polymer(const py::args& args, const py::kwargs& kwargs) {
    // The order of this list fixes the indices used below, from p[0] for monomer to p[7] for name,
    // and the first two are required. The signature text in register_molecule_construct repeats
    // the order and must change with it.
    Params p("from_polymer", {"monomer", "degree", "head", "tail", "h_leaving", "t_leaving", "tacticity", "name"}, 2,
             args, kwargs);
    PyMolecule& monomer = molecule_arg(p[0], "monomer");
    construct::PolymerParams params;
    params.degree = py_args::to_u64(p[1], "degree");
    params.head_index = py_args::to_opt_u64(p[2], "head");
    params.tail_index = py_args::to_opt_u64(p[3], "tail");
    params.head_leaving_index = py_args::to_opt_u64(p[4], "h_leaving");
    params.tail_leaving_index = py_args::to_opt_u64(p[5], "t_leaving");
    params.tacticity = tacticity_arg(p[6], "tacticity");
    const auto name = py_args::to_opt_str(p[7], "name");

    py_args::SharedBorrow borrow(monomer.borrow);
    // With both head and tail given the block is skipped: the two values go to generate_chain as
    // they are, and leaving indices that were not given stay absent.
    if (!params.head_index || !params.tail_index) {
        // Given head and tail count heavy atoms here; the resolved values are atom indices.
        const auto resolved = py_errors::with_prefix(PyExc_RuntimeError, "Failed to resolve polymer indices: ", [&] {
            return construct::resolve_polymer_indices(monomer.templ, params.head_index, params.tail_index);
        });
        construct::fill_absent_indices(params, resolved);
    }
    MoleculeTemplate chain = py_errors::with_prefix(PyExc_RuntimeError, "Failed to generate polymer chain: ",
                                                    [&] { return construct::generate_chain(monomer.templ, params); });
    // The charges belong to the assembled chain, so they are assigned after generation.
    charges::assign_partial_charges(chain);
    // The default name joins monomer name and degree, so "MOL" with degree 10 becomes "MOL_10".
    return make_molecule(std::move(chain), name ? *name : fmt::format("{}_{}", monomer.name, params.degree));
}

}  // namespace

void register_molecule_construct(py::class_<PyMolecule>& cls) {
    cls.def_static("from_smiles", &from_smiles, signature_doc("from_smiles(smiles, name=None)").c_str());
    cls.def_static("from_polymer", &from_polymer,
                   signature_doc("from_polymer(monomer, degree, head=None, tail=None, h_leaving=None, t_leaving=None, "
                                 "tacticity=None, name=None)")
                       .c_str());
}

}  // namespace zolt::py_classes
