/*
 * Binds the Python System class: loading from MOL2, the read-only properties and the plain
 * getters. A file is read as text, parsed into a core System and moved into a PySystem, which is
 * what Python holds. Work that needs the core library goes the other way, through a temporary copy
 * made by to_core. The getters take a shared borrow on the record while they read it, and return
 * freshly built Python objects, so changing a returned list does not change the System.
 * Registration creates the class once and passes it to the helpers that add the remaining methods.
 */
#include <pybind11/numpy.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "common/numpy_out.hpp"
#include "common/py_files.hpp"
#include "system/py_system.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

PySystem PySystem::from_core(System&& system) {
    PySystem out;
    out.atoms = std::move(system.atoms);
    out.bonds = std::move(system.bonds);
    // Counted from out.atoms, because system.atoms has already been moved from.
    out.n_atoms = out.atoms.size();
    out.cell = system.cell;
    out.force_field = std::move(system.force_field);
    out.force_field_parameters = std::move(system.force_field_parameters);
    return out;
}

System PySystem::to_core(bool with_bonds) const {
    // Built through with_cell so that the inverse matches the stored cell; PySystem itself keeps
    // only the cell.
    System system = System::with_cell(cell);
    system.atoms = atoms;
    // Without this copy the core system has no bonds, so callers that need connectivity must pass
    // true.
    if (with_bonds) system.bonds = bonds;
    system.force_field = force_field;
    system.force_field_parameters = force_field_parameters;
    return system;
}

PySystem& system_arg(py::handle value, const char* name) {
    if (!py::isinstance<PySystem>(value)) {
        py_args::raise(PyExc_TypeError, std::string("argument '") + name + "': '" + py_args::type_name(value) +
                                            "' object is not an instance of 'System'");
    }
    // The reference points into the Python object, so the caller has to keep that object alive
    // while using it.
    return value.cast<PySystem&>();
}

namespace {

py::object from_file(const py::args& args, const py::kwargs& kwargs) {
    Params p("System.from_file", args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    const auto format = py_args::to_opt_str(p[1], "format");
    // Reading comes before the format check, so an unreadable path raises OSError even when its
    // extension is unsupported.
    const std::string text = py_files::read_text(path);
    // An explicit format wins over the file name: format "MOL2" is lowered to "mol2" and accepted
    // for cell.txt, while cell.txt alone gives "txt" and is refused.
    const std::string fmt = format ? util::to_lower(*format) : py_files::extension_of(path);
    if (fmt != "mol2") py_args::raise(PyExc_ValueError, "Only .mol2 is supported for System.from_file currently");
    System system = py_errors::with_prefix(PyExc_RuntimeError, "Failed to parse MOL2 as system: ",
                                           [&] { return io::parse_mol2_as_system(text, path); });
    return py::cast(PySystem::from_core(std::move(system)));
}

// Lattice vectors are the columns of the matrix, and each becomes one inner list. With cell(0, 1)
// = 2, the 2 appears as the first number of the second list.
py::list cell_lists(const Eigen::Matrix3d& cell) {
    py::list out;
    for (int c = 0; c < 3; ++c) {
        py::list row;
        for (int r = 0; r < 3; ++r) row.append(cell(r, c));
        out.append(row);
    }
    return out;
}

}  // namespace

void register_system(py::module_& m) {
    py::class_<PySystem> cls(m, "System", py::is_final(), py_api::docstring("System").c_str());
    // The declared return type lets pybind11 accept this as a factory although it always raises.
    // Instances come from factories such as from_file.
    cls.def(py::init([](const py::args&, const py::kwargs&) -> PySystem {
        py_args::raise(PyExc_TypeError, "No constructor defined for System");
    }));
    cls.def_static("from_file", &from_file, py_api::docstring("System.from_file").c_str());
    cls.def_property_readonly("n_atoms", [](PySystem& self) {
        py_args::SharedBorrow borrow(self.borrow);
        return self.n_atoms;
    }, py_api::docstring("System.n_atoms").c_str());
    cls.def_property_readonly("force_field", [](PySystem& self) {
        py_args::SharedBorrow borrow(self.borrow);
        // An empty stored name is reported as "uff"; the field stays empty, and to_core passes it
        // on that way.
        return self.force_field.empty() ? std::string("uff") : self.force_field;
    }, py_api::docstring("System.force_field").c_str());
    cls.def_property_readonly("force_field_parameters", [](PySystem& self) {
        py_args::SharedBorrow borrow(self.borrow);
        py::list out;
        for (const std::string& text : self.force_field_parameters) out.append(py::str(text));
        return out;
    }, py_api::docstring("System.force_field_parameters").c_str());
    cls.def_property_readonly("cell", [](PySystem& self) {
        py_args::SharedBorrow borrow(self.borrow);
        return cell_lists(self.cell);
    }, py_api::docstring("System.cell").c_str());
    cls.def("get_elements", [](PySystem& self, const py::args& a, const py::kwargs& k) {
        Params p("System.get_elements", a, k);
        py_args::SharedBorrow borrow(self.borrow);
        py::list out;
        for (const Atom& atom : self.atoms) out.append(py::str(atom.element));
        return out;
    }, py_api::docstring("System.get_elements").c_str());
    cls.def("get_positions", [](PySystem& self, const py::args& a, const py::kwargs& k) {
        Params p("System.get_positions", a, k);
        py_args::SharedBorrow borrow(self.borrow);
        return py_arrays::positions_array(self.atoms);
    }, py_api::docstring("System.get_positions").c_str());
    cls.def("get_bonds", [](PySystem& self, const py::args& a, const py::kwargs& k) {
        Params p("System.get_bonds", a, k);
        py_args::SharedBorrow borrow(self.borrow);
        py::list out;
        for (const Bond& b : self.bonds) out.append(py::make_tuple(b.i, b.j, b.order));
        return out;
    }, py_api::docstring("System.get_bonds").c_str());
    cls.def("get_charges", [](PySystem& self, const py::args& a, const py::kwargs& k) {
        Params p("System.get_charges", a, k);
        py_args::SharedBorrow borrow(self.borrow);
        py::list out;
        for (const Atom& atom : self.atoms) out.append(atom.charge);
        return out;
    }, py_api::docstring("System.get_charges").c_str());
    register_system_coordinates(cls);
    register_system_periodic(cls);
    register_system_relax(cls);
    register_system_output(cls);
    register_system_engines(cls);
    register_system_measures(cls);
    register_system_charges(cls);
    register_system_toolkits(cls);
    cls.def("__repr__", [](PySystem& self) {
        return "<zolt.System with " + std::to_string(self.n_atoms) + " atoms, " + std::to_string(self.bonds.size()) +
               " bonds>";
    });
}

}  // namespace zolt::py_classes
