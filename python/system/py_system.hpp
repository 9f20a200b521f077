// The record behind the Python System class.
#pragma once
#include <string>
#include <vector>

#include <Eigen/Core>

#include "common/borrow.hpp"
#include "zolt/model/system.hpp"

namespace zolt::py_classes {

struct PySystem {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    std::size_t n_atoms = 0;
    Eigen::Matrix3d cell = Eigen::Matrix3d::Identity();
    std::string force_field;  // as System::force_field
    std::vector<std::string> force_field_parameters;
    py_args::BorrowFlag borrow;

    // Takes the atoms, bonds and cell of a core system.
    static PySystem from_core(System&& system);
    // A temporary core system: the stored cell (with its inverse), the atoms, and the bonds
    // when `with_bonds` is true.
    System to_core(bool with_bonds) const;
};

void register_system(pybind11::module_& m);
// The System behind an argument; TypeError "argument 'NAME': ..." for anything else.
PySystem& system_arg(pybind11::handle value, const char* name);
// with_coordinates (system_coordinates.cpp).
void register_system_coordinates(pybind11::class_<PySystem>& cls);
// wrap, unwrap and stack (system_periodic.cpp).
void register_system_periodic(pybind11::class_<PySystem>& cls);
// The geometric measurements (system_measures.cpp).
void register_system_measures(pybind11::class_<PySystem>& cls);
// to_file, to_lammps and compute_energy (system_output.cpp).
void register_system_output(pybind11::class_<PySystem>& cls);
// get_force_field_terms and to_openmm (system_engines.cpp).
void register_system_engines(pybind11::class_<PySystem>& cls);
// relax (system_relax.cpp).
void register_system_relax(pybind11::class_<PySystem>& cls);
// assign_partial_charges (system_charges.cpp).
void register_system_charges(pybind11::class_<PySystem>& cls);
// to_rdkit, to_openff, to_ase and the static from_openff (system_toolkits.cpp).
void register_system_toolkits(pybind11::class_<PySystem>& cls);

}  // namespace zolt::py_classes
