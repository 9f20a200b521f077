// Molecule.relax: a FIRE minimisation of the molecule in open space.
#include "common/api.hpp"
#include "common/borrow.hpp"
#include "common/host_hooks.hpp"
#include "molecule/py_molecule.hpp"
#include "common/relax_args.hpp"
#include "zolt/forcefield/relaxation.hpp"

namespace zolt::py_classes {

namespace py = pybind11;

namespace {

// Relaxes a molecule by running the core minimiser on a copy with the interpreter lock released,
// then moving the copy back, so a failed run leaves the molecule unchanged.
void relax(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    const forcefield::UffOptimizer settings = py_args::parse_relax_args("Molecule.relax", args, kwargs);
    py_args::ExclusiveBorrow borrow(self.borrow);
    MoleculeTemplate work = self.templ;
    // Other Python threads can run during this call; the exclusive borrow stays held to mark the
    // molecule as being changed.
    py_host::without_gil([&] { forcefield::relax_template(work, settings); });
    self.templ = std::move(work);
}

}  // namespace

void register_molecule_relax(py::class_<PyMolecule>& cls) {
    cls.def("relax", &relax,
            py_api::docstring("Molecule.relax").c_str());
}

}  // namespace zolt::py_classes
