// The Molecule class: storage, file reading and writing, accessors and charges.
#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "common/numpy_out.hpp"
#include "common/py_files.hpp"
#include "common/py_lists.hpp"
#include "molecule/py_molecule.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/io/mol.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/system.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

// Backs the Python Molecule type: it loads templates from MOL and MOL2 text, writes them back, and
// gives Python access to atoms, bonds and charges. New molecules leave through make_molecule,
// which moves the template into a fresh record that Python then owns; later calls reach that
// record through self or molecule_arg. Methods that read hold the record's borrow flag shared,
// while the charge assignment holds it exclusively. register_molecule creates the class first and
// then hands it to the sibling register functions, which add their methods to it.
py::object make_molecule(MoleculeTemplate&& templ, const std::optional<std::string>& name) {
    PyMolecule out;
    out.templ = std::move(templ);
    out.name = name.value_or("MOL");
    return py::cast(std::move(out));
}

// The type is checked before the cast so that a wrong object is reported with its argument name
// and its own type name. The returned reference points into the Python object, so the caller must
// keep that object alive and take its borrow flag before touching the template.
PyMolecule& molecule_arg(py::handle value, const char* arg_name) {
    if (!py::isinstance<PyMolecule>(value)) {
        py_args::raise(PyExc_TypeError, std::string("argument '") + arg_name + "': '" + py_args::type_name(value) +
                                            "' object is not an instance of 'Molecule'");
    }
    return value.cast<PyMolecule&>();
}

namespace {

py::object from_file(const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.from_file", args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    const auto name = py_args::to_opt_str(p[1], "name");
    const auto format = py_args::to_opt_str(p[2], "format");
    const std::string text = py_files::read_text(path);
    // An explicit format wins over the extension and is lower-cased, so format="MOL2" with path
    // "a.dat" selects the mol2 branch. The text has been read by now, so a failure to read the
    // file is reported ahead of an unsupported format.
    const std::string fmt = format ? util::to_lower(*format) : py_files::extension_of(path);
    MoleculeTemplate templ;
    if (fmt == "mol") {
        templ = py_errors::with_prefix(PyExc_RuntimeError, "Failed to parse MOL: ", [&] { return io::parse_mol(text, path); });
    } else if (fmt == "mol2") {
        templ = py_errors::with_prefix(PyExc_RuntimeError, "Failed to parse MOL2: ",
                                       [&] { return io::parse_mol2(text, path); });
    } else {
        py_args::raise(PyExc_ValueError, "Unsupported file format: " + fmt);
    }
    return make_molecule(std::move(templ), name);
}

void to_file(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.to_file", args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    py_args::SharedBorrow borrow(self.borrow);
    const std::string ext = py_files::extension_of(path);
    if (ext == "mol") {
        py_errors::with_prefix(PyExc_OSError, "Failed to write MOL: ",
                               [&] { util::write_file_atomic(path, io::write_mol(self.templ, self.name)); });
    } else if (ext == "mol2") {
        // The MOL2 writer takes a System, so the molecule is wrapped in one whose cell is the 3 by
        // 3 identity matrix. Atoms and bonds are copied, which leaves self unchanged under the
        // shared borrow.
        System system = System::with_cell(Eigen::Matrix3d::Identity());
        system.atoms = self.templ.atoms;
        system.bonds = self.templ.bonds;
        // The text is built outside with_prefix, so the "Failed to write MOL2" wording covers the
        // file write alone; the MOL branch builds its text inside.
        const std::string text = io::write_mol2_full(system, false);
        py_errors::with_prefix(PyExc_OSError, "Failed to write MOL2: ", [&] { util::write_file_atomic(path, text); });
    } else {
        py_args::raise(PyExc_ValueError, "Supported formats for Molecule.to_file: .mol, .mol2");
    }
}

void assign_partial_charges(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("Molecule.assign_partial_charges", args, kwargs);
    py_args::ExclusiveBorrow borrow(self.borrow);
    // Charges are computed on a copy that is moved back after success, so an exception from the
    // core leaves the molecule as it was.
    MoleculeTemplate work = self.templ;
    charges::assign_partial_charges(work);
    self.templ = std::move(work);
}

// A method without parameters that reads the molecule under shared access.
template <typename F>
void def_reader(py::class_<PyMolecule>& cls, const char* qualname, F read) {
    const std::string name(py_api::short_name(qualname));
    // The lambda keeps qualname as a bare pointer and uses it at call time, so callers must pass a
    // string that outlives the class, such as a literal. The short name and the docstring may be
    // temporaries because pybind11 copies them during def.
    cls.def(name.c_str(), [qualname, read](PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
        Params p(qualname, args, kwargs);
        py_args::SharedBorrow borrow(self.borrow);
        return read(self);
    }, py_api::docstring(qualname).c_str());
}

}  // namespace

void register_molecule(py::module_& m) {
    py::class_<PyMolecule> cls(m, "Molecule", py::is_final(), py_api::docstring("Molecule").c_str());
    // Accepting arbitrary arguments makes a call such as Molecule(1, x=2) reach this message
    // instead of a signature mismatch. The explicit return type is needed because the body returns
    // nothing from which py::init could deduce the class.
    cls.def(py::init([](const py::args&, const py::kwargs&) -> PyMolecule {
        py_args::raise(PyExc_TypeError, "No constructor defined for Molecule");
    }));
    register_molecule_construct(cls);
    cls.def_static("from_file", &from_file, py_api::docstring("Molecule.from_file").c_str());
    register_molecule_toolkits(cls);
    cls.def("to_file", &to_file, py_api::docstring("Molecule.to_file").c_str());
    register_molecule_relax(cls);
    cls.def("assign_partial_charges", &assign_partial_charges, py_api::docstring("Molecule.assign_partial_charges").c_str());
    // A property getter receives no argument tuple, so it does without Params and def_reader and
    // just takes the shared borrow.
    cls.def_property_readonly("n_atoms", [](PyMolecule& self) {
        py_args::SharedBorrow borrow(self.borrow);
        return self.templ.atoms.size();
    }, py_api::docstring("Molecule.n_atoms").c_str());
    cls.def_property_readonly("name", [](PyMolecule& self) {
        py_args::SharedBorrow borrow(self.borrow);
        return self.name;
    }, py_api::docstring("Molecule.name").c_str());
    def_reader(cls, "Molecule.get_positions",
               [](const PyMolecule& s) { return py_arrays::positions_array(s.templ.atoms); });
    def_reader(cls, "Molecule.get_bonds",
               [](const PyMolecule& s) { return py_lists::bonds_list(s.templ.bonds); });
    def_reader(cls, "Molecule.get_charges",
               [](const PyMolecule& s) { return py_lists::charges_list(s.templ.atoms); });
    def_reader(cls, "Molecule.get_elements",
               [](const PyMolecule& s) { return py_lists::elements_list(s.templ.atoms); });
    cls.def("__repr__", [](PyMolecule& self) {
        py_args::SharedBorrow borrow(self.borrow);
        return "<zolt.Molecule '" + self.name + "' with " + std::to_string(self.templ.atoms.size()) + " atoms, " +
               std::to_string(self.templ.bonds.size()) + " bonds>";
    });
}

}  // namespace zolt::py_classes
