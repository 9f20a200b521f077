// Molecule methods that exchange molecules with RDKit and OpenFF.
#include "args.hpp"
#include "borrow.hpp"
#include "converters.hpp"
#include "py_lists.hpp"
#include "py_molecule.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;

namespace {

// Converts between Molecule and RDKit or OpenFF objects by unpacking the arguments and passing
// them to py_convert. The from_ functions build a template and wrap it with make_molecule; the to_
// methods hold the borrow flag shared while they read atoms, bonds and positions. from_rdkit
// settles the name first, "MOL" when absent, because the extractor and the new record both receive
// it.
py::object from_rdkit(const py::args& args, const py::kwargs& kwargs) {
    Params p("from_rdkit", {"mol", "name"}, 1, args, kwargs);
    const std::string name = py_args::to_opt_str(p[1], "name").value_or("MOL");
    return make_molecule(py_convert::extract_rdkit_template(p[0], name), name);
}

py::object from_openff(const py::args& args, const py::kwargs& kwargs) {
    Params p("from_openff", {"obj"}, 1, args, kwargs);
    auto structure = py_convert::from_openff_impl(p[0]);
    // Atoms and bonds are moved out of the structure, so it must not be read after this line.
    MoleculeTemplate templ{std::move(structure.atoms), std::move(structure.bonds)};
    return make_molecule(std::move(templ), std::nullopt);
}

py::object to_rdkit(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("to_rdkit", {}, 0, args, kwargs);
    py_args::SharedBorrow borrow(self.borrow);
    const auto& t = self.templ;
    return py_convert::to_rdkit_impl(t.atoms, t.bonds, py_lists::positions_of(t.atoms));
}

py::object to_openff(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("to_openff", {"forcefield"}, 0, args, kwargs);
    py_args::SharedBorrow borrow(self.borrow);
    const auto& t = self.templ;
    // The forcefield goes on unconverted, so the converter has to deal with an absent one.
    return py_convert::to_openff_impl(t.atoms, t.bonds, py_lists::positions_of(t.atoms), std::nullopt, p[0]);
}

}  // namespace

void register_molecule_toolkits(py::class_<PyMolecule>& cls) {
    cls.def_static("from_rdkit", &from_rdkit, signature_doc("from_rdkit(mol, name=None)").c_str());
    cls.def_static("from_openff", &from_openff, signature_doc("from_openff(obj)").c_str());
    cls.def("to_rdkit", &to_rdkit, signature_doc("to_rdkit($self)").c_str());
    cls.def("to_openff", &to_openff, signature_doc("to_openff($self, forcefield=None)").c_str());
}

}  // namespace zolt::py_classes
