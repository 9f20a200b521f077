// System methods that measure the cell and its atoms: volume, mass, centre of mass, density,
// distances, angles, dihedrals and the neighbour list. They read a temporary core copy.
#include <fmt/format.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "common/numpy_out.hpp"
#include "common/py_lists.hpp"
#include "system/py_system.hpp"
#include "zolt/model/geometry_measures.hpp"
#include "zolt/model/mass_properties.hpp"
#include "zolt/model/neighbor_list.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

// A method without parameters that evaluates `measure` on a copy of the cell and atoms.
template <typename Measure>
auto measured(const char* name, Measure measure) {
    // The borrow is taken before to_core and lives until the lambda returns, so the copy is made
    // and measured under one shared borrow. The name and the callable are captured by value
    // because this lambda outlives the call to measured.
    return [name, measure](PySystem& self, const py::args& args, const py::kwargs& kwargs) {
        Params p(name, args, kwargs);
        py_args::SharedBorrow borrow(self.borrow);
        return measure(self.to_core(false));
    };
}

template <std::size_t N>
std::vector<std::array<std::uint64_t, N>> index_rows(py::handle value, const char* name) {
    std::vector<std::array<std::uint64_t, N>> rows;
    // N sets how many atom indices one row holds: 3 for angles, 4 for dihedrals. An empty sequence
    // gives an empty vector.
    for (const auto& item : py_args::to_items(value, name)) rows.push_back(py_args::to_u64_row<N>(item, name));
    return rows;
}

py::list float_list(const std::vector<double>& values) {
    // The list is created at full length, so values are assigned by index; appending would leave
    // the preallocated slots in front.
    py::list out(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) out[k] = py::float_(values[k]);
    return out;
}

template <std::size_t N, typename Measure>
auto index_measure(const char* name, Measure measure) {
    return [name, measure](PySystem& self, const py::args& args, const py::kwargs& kwargs) {
        Params p(name, args, kwargs);
        // Both arguments are converted before the borrow is taken, so a refused argument never
        // touches it. An omitted mic means false.
        const auto rows = index_rows<N>(p[0], "indices");
        const bool mic = p.given(1) && py_args::to_bool(p[1], "mic");
        py_args::SharedBorrow borrow(self.borrow);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (const std::uint64_t index : rows[r]) {
                // Checked under the borrow, so n_atoms belongs to the same state that to_core
                // copies below. Indices are unsigned and count from 0, so only the upper bound
                // needs a test: with 5 atoms, an index 5 in the third row is reported as
                // indices[2].
                if (index >= self.n_atoms) {
                    py_args::raise(PyExc_IndexError, fmt::format("indices[{}]: atom index {} is out of range for a system of {} "
                                                                 "atoms", r, index, self.n_atoms));
                }
            }
        }
        return float_list(measure(self.to_core(false), rows, mic));
    };
}

py::array_t<double> all_distances(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.get_all_distances", args, kwargs);
    const bool mic = p.given(0) && py_args::to_bool(p[0], "mic");
    py_args::SharedBorrow borrow(self.borrow);
    const std::vector<double> d = get_all_distances(self.to_core(false), mic);
    // The flat vector is given a square shape, so 3 atoms yield a 3 by 3 array. The size is read
    // under the same borrow as the copy, which keeps the two in agreement.
    return py_arrays::matrix_array(d, self.n_atoms, self.n_atoms);
}

// (i, j, distance) tuples, built with the C interface: the list can hold millions of pairs.
py::list pair_list(const std::vector<NeighborPair>& pairs) {
    py::list out(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        PyObject* tuple = PyTuple_New(3);
        if (tuple == nullptr) throw py::error_already_set();
        // PyTuple_SET_ITEM takes over the new reference and accepts null, so the three results can
        // be tested together afterwards. Releasing the tuple then also frees whichever items were
        // created.
        PyTuple_SET_ITEM(tuple, 0, PyLong_FromUnsignedLongLong(pairs[k].i));
        PyTuple_SET_ITEM(tuple, 1, PyLong_FromUnsignedLongLong(pairs[k].j));
        PyTuple_SET_ITEM(tuple, 2, PyFloat_FromDouble(pairs[k].distance));
        if (PyTuple_GET_ITEM(tuple, 0) == nullptr || PyTuple_GET_ITEM(tuple, 1) == nullptr ||
            PyTuple_GET_ITEM(tuple, 2) == nullptr) {
            Py_DECREF(tuple);
            throw py::error_already_set();
        }
        // Hands the tuple's reference to the list, so no release follows. The slot is still empty
        // at this point; the macro would not release an earlier item.
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), tuple);
    }
    return out;
}

py::list neighbor_list(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.get_neighbor_list", args, kwargs);
    const double cutoff = py_args::to_f64(p[0], "cutoff");
    py_args::SharedBorrow borrow(self.borrow);
    // The copy is made while the GIL is still held; the search without the GIL then reads only
    // this copy and the cutoff.
    const System core = self.to_core(false);
    // The order of nesting matters: without_gil is innermost, so the GIL is back before
    // value_error deals with an exception and before pair_list creates Python objects.
    return pair_list(py_errors::value_error([&] { return py_host::without_gil([&] { return get_neighbor_list(core, cutoff); }); }));
}

}  // namespace

void register_system_measures(py::class_<PySystem>& cls) {
    // The docstring temporary lasts until the end of the def call, which is long enough because
    // pybind11 keeps its own copy of the text.
    cls.def("get_volume", measured("System.get_volume", [](const System& s) { return get_volume(s); }),
            py_api::docstring("System.get_volume").c_str());
    cls.def("get_angles", index_measure<3>("System.get_angles", [](const System& s, const auto& rows, bool mic) {
                return get_angles(s, rows, mic);
            }), py_api::docstring("System.get_angles").c_str());
    cls.def("get_dihedrals", index_measure<4>("System.get_dihedrals", [](const System& s, const auto& rows, bool mic) {
                return get_dihedrals(s, rows, mic);
            }), py_api::docstring("System.get_dihedrals").c_str());
    cls.def("get_all_distances", &all_distances, py_api::docstring("System.get_all_distances").c_str());
    cls.def("get_neighbor_list", &neighbor_list, py_api::docstring("System.get_neighbor_list").c_str());
    // The centre is a vector, so xyz_list turns it into a Python list; the volume, mass and
    // density results are returned as they come.
    cls.def("get_center_of_mass",
            measured("System.get_center_of_mass", [](const System& s) { return py_lists::xyz_list(get_center_of_mass(s)); }),
            py_api::docstring("System.get_center_of_mass").c_str());
    cls.def("get_total_mass", measured("System.get_total_mass", [](const System& s) { return get_total_mass(s); }),
            py_api::docstring("System.get_total_mass").c_str());
    cls.def("get_density", measured("System.get_density", [](const System& s) { return get_density(s); }),
            py_api::docstring("System.get_density").c_str());
}

}  // namespace zolt::py_classes
