// Exchange of atoms, bonds and cells with RDKit, OpenFF and ASE objects living in the same
// interpreter. The toolkits are imported on first use; their exceptions reach the caller unchanged.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <pybind11/pybind11.h>

#include "zolt/model/atom.hpp"
#include "zolt/model/atom_info.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::py_convert {

namespace py = pybind11;

// Atoms, bonds and cell read back from an OpenFF object.
struct OpenffStructure {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    Eigen::Matrix3d cell = Eigen::Matrix3d::Identity();  // columns: lattice vectors a, b, c (Å)
};

// An editable RDKit molecule (RWMol) with one conformer at `positions` (Å, one per atom).
py::object to_rdkit_impl(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                         const std::vector<Eigen::Vector3d>& positions);

// An OpenFF Topology, or an Interchange when `forcefield` is not None (a file name or a force-field
// object). `cell_nm` (nine values, nm, storage order a.x .. c.z) marks the input as periodic.
py::object to_openff_impl(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                          const std::vector<Eigen::Vector3d>& positions,
                          const std::optional<std::array<double, 9>>& cell_nm, const py::object& forcefield);

// Atoms, bonds and cell of an OpenFF Molecule, Topology or Interchange.
OpenffStructure from_openff_impl(const py::handle& obj);

// A template from an RDKit molecule's default conformer, symbols and bonds; every atom gets
// residue name `name`.
MoleculeTemplate extract_rdkit_template(const py::handle& mol, const std::string& name);

// The frames `range` keeps of a System (one frame, molecules from its residue numbers), an ASE
// Atoms object (one frame), or a list of objects with get_positions, get_cell and
// get_chemical_symbols (atom records from the first frame kept); frames outside the range are
// not converted. A cell of 3 values is the diagonal, 9 values the lattice vectors a, b, c in
// storage order, anything else zero. `arg_name` names the argument in conversion errors.
// Frames with fewer atoms than the first raise ValueError.
Trajectory extract_trajectory(const py::handle& input, const char* arg_name, const FrameRange& range = {});

}  // namespace zolt::py_convert
