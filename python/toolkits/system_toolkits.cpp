// System methods that hand a system to RDKit, OpenFF and ASE, or make one from OpenFF.
#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "toolkits/converters.hpp"
#include "common/py_lists.hpp"
#include "system/py_system.hpp"
#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

std::vector<Eigen::Vector3d> positions_of(const std::vector<Atom>& atoms) {
    std::vector<Eigen::Vector3d> out;
    out.reserve(atoms.size());
    for (const Atom& a : atoms) out.push_back(a.position);
    return out;
}

// "CL" -> "Cl", "c" -> "C": lower case, then an ASCII first letter in upper case.
std::string ase_symbol(const std::string& element) {
    std::string symbol = util::to_lower(element);
    // The guard is needed because an empty element has no first character to replace; it is
    // returned empty.
    if (!symbol.empty()) symbol[0] = util::ascii_upper(std::string_view(symbol).substr(0, 1))[0];
    return symbol;
}

py::object to_rdkit(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.to_rdkit", args, kwargs);
    py_args::SharedBorrow borrow(self.borrow);
    // Molecules are made whole on a copy; the stored positions stay as they are.
    System whole = self.to_core(true);
    // Only the positions come from this copy, while atoms and bonds are taken from `self`. They
    // are matched by index, so the copy must keep the atom order and count.
    unwrap(whole);
    return py_convert::to_rdkit_impl(self.atoms, self.bonds, positions_of(whole.atoms));
}

py::object to_openff(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.to_openff", args, kwargs);
    py_args::SharedBorrow borrow(self.borrow);
    std::array<double, 9> cell_nm{};
    // Å to nm. The matrix is read in storage order, column by column, so the values run a.x, a.y,
    // a.z, b.x and so on; a 30 Å edge becomes 3.0.
    for (std::size_t k = 0; k < 9; ++k) cell_nm[k] = self.cell.data()[k] * 0.1;
    // Positions go over as stored, without the unwrapping that to_rdkit does, and stay in Å; only
    // the cell is scaled here.
    return py_convert::to_openff_impl(self.atoms, self.bonds, positions_of(self.atoms), cell_nm, p[0]);
}

py::object to_ase(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.to_ase", args, kwargs);
    py_args::SharedBorrow borrow(self.borrow);
    py::object ase;
    try {
        // Imported at the call, so the module loads without ASE. Any Python exception during the
        // import, not just a missing package, ends as the ImportError below.
        ase = py::module_::import("ase");
    } catch (py::error_already_set&) {
        py_args::raise(PyExc_ImportError,
                       "The 'ase' library is required for to_ase(). Please install it via 'pip install ase'.");
    }
    py::object atoms_class = ase.attr("Atoms");
    py::list symbols, positions, cell;
    for (const Atom& a : self.atoms) {
        symbols.append(ase_symbol(a.element));
        positions.append(py_lists::xyz_list(a.position));
    }
    // ASE expects one lattice vector per row, whereas the columns hold them here, so each column
    // is appended as one row.
    for (int c = 0; c < 3; ++c) cell.append(py_lists::xyz_list(self.cell.col(c)));
    // A single true makes the ASE object periodic along all three cell vectors.
    return atoms_class(py::arg("symbols") = symbols, py::arg("positions") = positions, py::arg("cell") = cell,
                       py::arg("pbc") = true);
}

py::object from_openff(const py::args& args, const py::kwargs& kwargs) {
    Params p("System.from_openff", args, kwargs);
    auto structure = py_convert::from_openff_impl(p[0]);
    // The cell goes in first through with_cell, then the atoms and bonds are moved in, so
    // `structure` must not be read for them afterwards.
    System system = System::with_cell(structure.cell);
    system.atoms = std::move(structure.atoms);
    system.bonds = std::move(structure.bonds);
    return py::cast(PySystem::from_core(std::move(system)));
}

}  // namespace

void register_system_toolkits(py::class_<PySystem>& cls) {
    cls.def("to_rdkit", &to_rdkit, py_api::docstring("System.to_rdkit").c_str());
    cls.def("to_openff", &to_openff, py_api::docstring("System.to_openff").c_str());
    cls.def("to_ase", &to_ase, py_api::docstring("System.to_ase").c_str());
    cls.def_static("from_openff", &from_openff, py_api::docstring("System.from_openff").c_str());
}

}  // namespace zolt::py_classes
