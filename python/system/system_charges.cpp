// System.assign_partial_charges: Gasteiger charges computed on a temporary core copy.
#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "system/py_system.hpp"
#include "zolt/charges/partial_charges.hpp"

namespace zolt::py_classes {

namespace py = pybind11;

void register_system_charges(py::class_<PySystem>& cls) {
    cls.def("assign_partial_charges", [](PySystem& self, const py::args& args, const py::kwargs& kwargs) {
        py_args::Params p("System.assign_partial_charges", args, kwargs);
        // Exclusive because the atoms are replaced below, and taken before the copy so that the
        // copy and the write-back belong to the same state.
        py_args::ExclusiveBorrow borrow(self.borrow);
        System work = self.to_core(true);
        charges::assign_partial_charges(work);
        // Reached only if the calculation did not throw, so a failure leaves the old charges in
        // place.
        self.atoms = std::move(work.atoms);
    }, py_api::docstring("System.assign_partial_charges").c_str());
}

}  // namespace zolt::py_classes
