// System methods that move atoms between periodic images or join two cells: wrap, unwrap, stack.
// Each works on a temporary core copy and moves the result back only when the operation succeeded.
#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "system/py_system.hpp"
#include "zolt/model/stack.hpp"
#include "zolt/model/wrap_unwrap.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

void wrap_method(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.wrap", args, kwargs);
    py_args::ExclusiveBorrow borrow(self.borrow);
    System work = self.to_core(false);
    wrap(work);
    self.atoms = std::move(work.atoms);
}

void unwrap_method(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.unwrap", args, kwargs);
    py_args::ExclusiveBorrow borrow(self.borrow);
    System work = self.to_core(true);
    unwrap(work);
    self.atoms = std::move(work.atoms);
}

void stack_method(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.stack", args, kwargs);
    PySystem& other = system_arg(p[0], "other");
    const std::uint64_t axis = py_args::to_u64(p[1], "axis");
    py_args::ExclusiveBorrow borrow(self.borrow);
    py_args::SharedBorrow other_borrow(other.borrow);
    System work = self.to_core(true);
    stack(work, other.to_core(true), axis);
    self.atoms = std::move(work.atoms);
    self.bonds = std::move(work.bonds);
    self.n_atoms = self.atoms.size();
    self.cell = work.cell;
}

}  // namespace

void register_system_periodic(py::class_<PySystem>& cls) {
    cls.def("wrap", &wrap_method, py_api::docstring("System.wrap").c_str());
    cls.def("unwrap", &unwrap_method, py_api::docstring("System.unwrap").c_str());
    cls.def("stack", &stack_method, py_api::docstring("System.stack").c_str());
}

}  // namespace zolt::py_classes
