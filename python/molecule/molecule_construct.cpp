// Molecules made from SMILES strings and polymer chains.
#include <fmt/format.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/domain_args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "molecule/py_molecule.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

// Builds Molecules from a SMILES string or by repeating a monomer into a polymer chain. Both
// functions convert their Python arguments first, let the core build a template, assign partial
// charges to the finished template and pass it to make_molecule. from_polymer also holds the
// monomer's borrow flag shared from index completion until the new molecule exists, since it reads
// the monomer in place.
py::object from_smiles(const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.from_smiles", args, kwargs);
    const std::string smiles = py_args::to_str(p[0], "smiles");
    const auto name = py_args::to_opt_str(p[1], "name");
    MoleculeTemplate templ = py_errors::with_prefix(PyExc_RuntimeError, "Failed to parse SMILES: ",
                                                    [&] { return construct::parse_smiles(smiles); });
    charges::assign_partial_charges(templ);
    return make_molecule(std::move(templ), name);
}

py::object from_polymer(const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.from_polymer", args, kwargs);
    PyMolecule& monomer = molecule_arg(p[0], "monomer");
    construct::PolymerParams params;
    // The numbers in p[1] to p[7] are positions in the parameter order declared for
    // Molecule.from_polymer, so a change to that order must be matched here.
    params.degree = py_args::to_u64(p[1], "degree");
    params.head_index = py_args::to_opt_u64(p[2], "head");
    params.tail_index = py_args::to_opt_u64(p[3], "tail");
    params.head_leaving_index = py_args::to_opt_u64(p[4], "h_leaving");
    params.tail_leaving_index = py_args::to_opt_u64(p[5], "t_leaving");
    params.tacticity = py_args::tacticity_arg(p[6], "tacticity");
    const auto name = py_args::to_opt_str(p[7], "name");

    py_args::SharedBorrow borrow(monomer.borrow);
    // This must run before generate_chain, which reads the same params with the absent indices
    // filled in.
    py_errors::with_prefix(PyExc_RuntimeError, "Failed to resolve polymer indices: ",
                           [&] { construct::complete_polymer_indices(monomer.templ, params); });
    MoleculeTemplate chain = py_errors::with_prefix(PyExc_RuntimeError, "Failed to generate polymer chain: ",
                                                    [&] { return construct::generate_chain(monomer.templ, params); });
    // Charges are assigned to the whole chain after it is assembled, not to the monomer.
    charges::assign_partial_charges(chain);
    // Without a name the chain is called after the monomer and its degree: "MOL" with degree 10
    // gives "MOL_10".
    return make_molecule(std::move(chain), name ? *name : fmt::format("{}_{}", monomer.name, params.degree));
}

}  // namespace

void register_molecule_construct(py::class_<PyMolecule>& cls) {
    cls.def_static("from_smiles", &from_smiles, py_api::docstring("Molecule.from_smiles").c_str());
    cls.def_static("from_polymer", &from_polymer,
                   py_api::docstring("Molecule.from_polymer")
                       .c_str());
}

}  // namespace zolt::py_classes
