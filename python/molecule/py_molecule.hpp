// The record behind the Python Molecule class.
#pragma once
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "common/borrow.hpp"
#include "zolt/construct/polymer_params.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::py_classes {

struct PyMolecule {
    MoleculeTemplate templ;
    std::string name = "MOL";
    py_args::BorrowFlag borrow;
};

// A new Python Molecule owning `templ`, named `name` ("MOL" when absent).
pybind11::object make_molecule(MoleculeTemplate&& templ, const std::optional<std::string>& name);

// The Molecule given for parameter `arg_name`; TypeError "argument 'NAME': ..." for anything else.
PyMolecule& molecule_arg(pybind11::handle value, const char* arg_name);

void register_molecule(pybind11::module_& m);
// from_smiles and from_polymer (molecule_construct.cpp).
void register_molecule_construct(pybind11::class_<PyMolecule>& cls);
// relax (molecule_relax.cpp).
void register_molecule_relax(pybind11::class_<PyMolecule>& cls);
// from_rdkit, from_openff, to_rdkit and to_openff (molecule_toolkits.cpp).
void register_molecule_toolkits(pybind11::class_<PyMolecule>& cls);

}  // namespace zolt::py_classes
