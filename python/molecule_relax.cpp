// Molecule.relax: a FIRE minimisation of the molecule in open space.
#include "borrow.hpp"
#include "py_molecule.hpp"
#include "relax_args.hpp"
#include "zolt/forcefield/relax_bridge.hpp"

namespace zolt::py_classes {

namespace py = pybind11;

namespace {

// Relaxes a molecule in place as seen from Python: the core works on a copy under an exclusive
// borrow, and the copy replaces the template after success, so an exception leaves the old
// geometry.
void relax(PyMolecule& self, const py::args& args, const py::kwargs& kwargs) {
    const auto r = py_args::parse_relax_args("relax", args, kwargs);
    py_args::ExclusiveBorrow borrow(self.borrow);
    MoleculeTemplate work = self.templ;
    forcefield::relax_template(work, forcefield::relaxation_settings(r.steps, r.threshold, r.num_threads, r.cutoff,
                                                                     r.history_size, r.verbose));
    self.templ = std::move(work);
}

}  // namespace

void register_molecule_relax(py::class_<PyMolecule>& cls) {
    // The parameter list comes from the shared signature tail, so just the self part is written
    // here.
    cls.def("relax", &relax,
            py_args::signature_doc((std::string("relax($self, ") + py_args::kRelaxSignatureTail).c_str()).c_str());
}

}  // namespace zolt::py_classes
