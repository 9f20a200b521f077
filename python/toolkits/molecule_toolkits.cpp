// Molecule methods that exchange molecules with RDKit and OpenFF.
#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "toolkits/converters.hpp"
#include "common/py_lists.hpp"
#include "molecule/py_molecule.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

// The name, "MOL" unless given, goes in twice: as the residue name of the template's atoms and as
// the name handed to make_molecule.
py::object from_rdkit(const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.from_rdkit", args, kwargs);
    const std::string name = py_args::to_opt_str(p[1], "name").value_or("MOL");
    return make_molecule(py_convert::extract_rdkit_template(p[0], name), name);
}

// Takes only atoms and bonds from the converted structure. Its cell is dropped, and no name is
// passed on, in contrast to from_rdkit.
py::object from_openff(const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.from_openff", args, kwargs);
    auto structure = py_convert::from_openff_impl(p[0]);
    MoleculeTemplate templ{std::move(structure.atoms), std::move(structure.bonds)};
    return make_molecule(std::move(templ), std::nullopt);
}

py::object to_rdkit(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.to_rdkit", args, kwargs);
    // Held until the conversion returns, because `t` below refers to the stored template and is
    // not a copy. Python code runs during the conversion, so the borrow has to span the whole
    // call.
    py_args::SharedBorrow borrow(self.borrow);
    const auto& t = self.templ;
    return py_convert::to_rdkit_impl(t.atoms, t.bonds, py_lists::positions_of(t.atoms));
}

py::object to_openff(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.to_openff", args, kwargs);
    py_args::SharedBorrow borrow(self.borrow);
    const auto& t = self.templ;
    // A molecule has no cell, so the empty optional leaves the OpenFF input non-periodic. The
    // argument decides the result: None gives a Topology, a force field gives an Interchange.
    return py_convert::to_openff_impl(t.atoms, t.bonds, py_lists::positions_of(t.atoms), std::nullopt, p[0]);
}

}  // namespace

void register_molecule_toolkits(py::class_<PyMolecule>& cls) {
    cls.def_static("from_rdkit", &from_rdkit, py_api::docstring("Molecule.from_rdkit").c_str());
    cls.def_static("from_openff", &from_openff, py_api::docstring("Molecule.from_openff").c_str());
    cls.def("to_rdkit", &to_rdkit, py_api::docstring("Molecule.to_rdkit").c_str());
    cls.def("to_openff", &to_openff, py_api::docstring("Molecule.to_openff").c_str());
}

}  // namespace zolt::py_classes
