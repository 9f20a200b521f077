// System.to_file (format by suffix), System.to_lammps and System.compute_energy.
#include <cmath>
#include <string>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/errors.hpp"
#include "common/numpy_out.hpp"
#include "common/py_files.hpp"
#include "system/py_system.hpp"
#include "zolt/assembly/system_output.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/util/file_set.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

double positive_cutoff(py::handle value) {
    const double cutoff = py_args::to_f64(value, "cutoff");
    // Written as a negated comparison so that NaN is refused too, since NaN > 0.0 is false.
    // Infinity passes that test and is caught by isfinite; 0 and -1 fail the first one.
    if (!(cutoff > 0.0) || !std::isfinite(cutoff)) py_args::raise(PyExc_ValueError, "cutoff must be positive");
    return cutoff;
}

// Writes the system in the format; a system the format cannot hold raises ValueError, a failed
// write OSError. Returns the paths written.
py::list write_as(const PySystem& self, const std::string& path, assembly::OutputFormat format,
                  const engines::LammpsRunSettings& lammps) {
    // All texts are produced in memory before the first write, so a system that the format refuses
    // leaves the disk untouched.
    const auto files = py_errors::with_prefix(PyExc_ValueError, "", [&] {
        return assembly::system_file_texts(self.to_core(true), path, format, lammps);
    });
    py_errors::with_prefix(PyExc_OSError, "Failed to write file: ", [&] { util::write_files_atomic(files); });
    py::list out;
    // Each entry pairs a path with its text; only the path goes into the result.
    for (const auto& f : files) out.append(py::str(f.first));
    return out;
}

void to_file(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.to_file", args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    py_args::SharedBorrow borrow(self.borrow);
    // The suffix alone selects the format, and an unknown one is refused before the system is
    // copied.
    const auto format = py_errors::with_prefix(PyExc_ValueError, "", [&] {
        return assembly::output_format(py_files::extension_of(path));
    });
    // The list of paths is dropped, so Python receives None. The empty braces pass default LAMMPS
    // settings.
    write_as(self, path, format, {});
}

py::list to_lammps(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.to_lammps", args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    engines::LammpsRunSettings lammps;
    // Without a cutoff the settings keep their own default. The format below is fixed, so the
    // suffix of the path does not select it.
    if (p.given(1)) lammps.cutoff = positive_cutoff(p[1]);
    py_args::SharedBorrow borrow(self.borrow);
    return write_as(self, path, assembly::OutputFormat::Lammps, lammps);
}

py::tuple compute_energy(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.compute_energy", args, kwargs);
    const double cutoff = positive_cutoff(p[0]);
    const std::uint64_t threads = py_args::to_u64(p[1], "num_threads");
    py_args::SharedBorrow borrow(self.borrow);
    // Typing and force evaluation work on a separate typed system, so the forces are returned to
    // the caller and not stored in self.
    forcefield::TypedSystem ff = forcefield::as_uff_system(self.to_core(true));
    const forcefield::EnergyTerms e = ff.compute_forces_with_threads(static_cast<std::size_t>(threads), cutoff);
    py::dict terms;
    terms["bond"] = e.bond;
    terms["angle"] = e.angle;
    terms["torsion"] = e.torsion;
    terms["out_of_plane"] = e.out_of_plane;
    terms["vdw"] = e.vdw;
    terms["coulomb"] = e.coulomb;
    terms["total"] = e.total;
    std::vector<double> forces;
    forces.reserve(3 * ff.atoms.size());
    // Appends x, y and z of each atom in turn, after the evaluation has filled them in. Row k of
    // the array is therefore atom k: 2 atoms give 6 values and a 2 by 3 array.
    for (const auto& atom : ff.atoms) forces.insert(forces.end(), atom.force.data(), atom.force.data() + 3);
    return py::make_tuple(terms, py_arrays::matrix_array(forces, ff.atoms.size(), 3));
}

}  // namespace

// The names given here are the Python method names; the same names, prefixed with System, are the
// keys for Params and the docstrings.
void register_system_output(py::class_<PySystem>& cls) {
    cls.def("to_file", &to_file, py_api::docstring("System.to_file").c_str());
    cls.def("to_lammps", &to_lammps, py_api::docstring("System.to_lammps").c_str());
    cls.def("compute_energy", &compute_energy, py_api::docstring("System.compute_energy").c_str());
}

}  // namespace zolt::py_classes
