// Module functions that make a System from ASE or RDKit objects.
#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "toolkits/converters.hpp"
#include "common/py_functions.hpp"
#include "system/py_system.hpp"
#include "zolt/util/error.hpp"

namespace zolt::py_functions {

namespace py = pybind11;
using py_args::Params;

namespace {

py::object from_ase(const py::args& args, const py::kwargs& kwargs) {
    Params p("from_ase", args, kwargs);
    // Only the first frame is converted.
    const Trajectory data = py_convert::extract_trajectory(p[0], "atoms", FrameRange{0, 1, 1});
    // The range keeps at most one frame, so there is either frame 0 or nothing. This check must
    // precede the reads of cell 0 and frame 0 below.
    if (data.n_frames == 0) py_args::raise(PyExc_ValueError, "Empty ASE object");

    System system = System::with_cell(data.cell(0));
    const double* positions = data.frame_positions(0);
    // Coordinates are flat triples: atom j starts at 3j, so atom 2 reads values 6, 7 and 8. No
    // bonds are set on this path.
    for (std::size_t j = 0; j < data.n_atoms; ++j) {
        Atom a;
        a.res_name = data.atoms[j].res_name;
        a.element = data.atoms[j].element;
        // The element symbol also serves as the atom type.
        a.atom_type = data.atoms[j].element;
        // Ids are the zero-based index in the frame.
        a.id = j;
        a.position = Eigen::Vector3d(positions[3 * j], positions[3 * j + 1], positions[3 * j + 2]);
        system.atoms.push_back(std::move(a));
    }
    return py::cast(py_classes::PySystem::from_core(std::move(system)));
}

py::object from_rdkit(const py::args& args, const py::kwargs& kwargs) {
    Params p("from_rdkit", args, kwargs);
    auto mol = py_convert::extract_rdkit_template(p[0], "MOL");
    // The template brings no cell, so the system gets a cube with edge kDefaultCellEdge. The
    // positions are neither shifted nor scaled to fit it.
    System system = System::with_cell(Eigen::Matrix3d::Identity() * kDefaultCellEdge);
    system.atoms = std::move(mol.atoms);
    system.bonds = std::move(mol.bonds);
    return py::cast(py_classes::PySystem::from_core(std::move(system)));
}

}  // namespace

void register_from_ase(py::module_& m) {
    m.def("from_ase", &from_ase,
          py_api::docstring("from_ase").c_str());
}

void register_from_rdkit(py::module_& m) {
    m.def("from_rdkit", &from_rdkit,
          py_api::docstring("from_rdkit").c_str());
}

}  // namespace zolt::py_functions
