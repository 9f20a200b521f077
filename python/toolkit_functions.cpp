// Module functions that make a System from ASE or RDKit objects.
#include "args.hpp"
#include "borrow.hpp"
#include "converters.hpp"
#include "py_functions.hpp"
#include "py_system.hpp"
#include "zolt/util/error.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;

namespace {

// 3 values: the diagonal; 9 values: the lattice vectors in storage order; otherwise zero.
Eigen::Matrix3d cell_from_values(const std::vector<double>& values) {
    Eigen::Matrix3d cell = Eigen::Matrix3d::Zero();
    if (values.size() == 3) {
        cell.diagonal() = Eigen::Vector3d(values[0], values[1], values[2]);
    } else if (values.size() == 9) {
        // Eigen stores matrices by column, so the first three values fill column 0. Nine values
        // that list the lattice vectors one after another thus put each vector in its own column.
        for (std::size_t k = 0; k < 9; ++k) cell.data()[k] = values[k];
    }
    return cell;
}

py::object from_ase(const py::args& args, const py::kwargs& kwargs) {
    Params p("from_ase", {"atoms"}, 1, args, kwargs);
    auto data = py_convert::extract_traj_data(p[0], "atoms");
    // Has to come before the front() calls below, which are undefined on an empty vector.
    if (data.frames.empty()) py_args::raise(PyExc_ValueError, "Empty ASE object");

    // Only the first frame and its cell are used; further frames are ignored.
    const auto& frame = data.frames.front();
    // The loop runs over positions and indexes the symbols with the same j, so too few symbols
    // would read past the end. Surplus symbols are tolerated and left out.
    if (data.atoms.size() < frame.size()) {
        throw InternalFault("the input has " + std::to_string(data.atoms.size()) + " chemical symbols but " +
                            std::to_string(frame.size()) + " positions");
    }
    System system = System::with_cell(cell_from_values(data.cells.front()));
    for (std::size_t j = 0; j < frame.size(); ++j) {
        Atom a;
        a.res_name = data.atoms[j].res_name;
        a.element = data.atoms[j].element;
        // The element also serves as the atom type, and ids count from 0 in frame order.
        a.atom_type = data.atoms[j].element;
        a.id = j;
        a.position = frame[j];
        system.atoms.push_back(std::move(a));
    }
    return py::cast(py_classes::PySystem::from_core(std::move(system)));
}

py::object from_rdkit(const py::args& args, const py::kwargs& kwargs) {
    Params p("from_rdkit", {"mol"}, 1, args, kwargs);
    // The text MOL becomes the residue name of the atoms.
    auto mol = py_convert::extract_rdkit_template(p[0], "MOL");
    // No cell is taken from the molecule; the system gets a cube with edge kDefaultCellEdge.
    System system = System::with_cell(Eigen::Matrix3d::Identity() * kDefaultCellEdge);
    system.atoms = std::move(mol.atoms);
    system.bonds = std::move(mol.bonds);
    return py::cast(py_classes::PySystem::from_core(std::move(system)));
}

}  // namespace

// Registers the function on the module itself, so it is called without an existing System.
void register_from_ase(py::module_& m) {
    m.def("from_ase", &from_ase,
          signature_doc("from_ase(atoms)", "Create a System object from an ASE Atoms object.").c_str());
}

void register_from_rdkit(py::module_& m) {
    m.def("from_rdkit", &from_rdkit,
          signature_doc("from_rdkit(mol)", "Create a System object from an RDKit Mol object.").c_str());
}

}  // namespace zolt::py_functions
