// System.relax: a UFF minimisation of a temporary core copy, unwrapped so that bonded molecules
// come back whole; the positions move back only when both steps succeeded.
#include <string>

#include "common/api.hpp"
#include "common/borrow.hpp"
#include "common/host_hooks.hpp"
#include "system/py_system.hpp"
#include "common/relax_args.hpp"
#include "zolt/forcefield/relaxation.hpp"

namespace zolt::py_classes {

namespace py = pybind11;

void register_system_relax(py::class_<PySystem>& cls) {
    cls.def("relax", [](PySystem& self, const py::args& args, const py::kwargs& kwargs) {
        const forcefield::UffOptimizer settings = py_args::parse_relax_args("System.relax", args, kwargs);
        py_args::ExclusiveBorrow borrow(self.borrow);
        System work = self.to_core(true);
        py_host::without_gil([&] { forcefield::minimize_and_unwrap(work, settings); });
        self.atoms = std::move(work.atoms);
    }, py_api::docstring("System.relax").c_str());
}

}  // namespace zolt::py_classes
