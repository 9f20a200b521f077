// System.to_file (format by suffix), System.to_lammps and System.compute_energy.
#include <cmath>
#include <string>

#include "args.hpp"
#include "borrow.hpp"
#include "errors.hpp"
#include "numpy_out.hpp"
#include "py_files.hpp"
#include "py_system.hpp"
#include "zolt/assembly/system_output.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/util/file_set.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;
using py_args::signature_doc;

namespace {

double positive_cutoff(py::handle value) {
    const double cutoff = py_args::to_f64(value, "cutoff");
    // Both halves are needed: the negated comparison refuses zero, negative values and NaN, while
    // isfinite refuses infinity, which would count as positive.
    if (!(cutoff > 0.0) || !std::isfinite(cutoff)) py_args::raise(PyExc_ValueError, "cutoff must be positive");
    return cutoff;
}

// Writes the system in the format; a system the format cannot hold raises ValueError, a failed
// write OSError. Returns the paths written.
py::list write_as(const PySystem& self, const std::string& path, assembly::OutputFormat format,
                  const engines::LammpsRunSettings& lammps) {
    // Generating the texts and writing them are separate steps with separate exception types.
    // Nothing is written until every text exists.
    const auto files = py_errors::with_prefix(PyExc_ValueError, "", [&] {
        return assembly::system_file_texts(self.to_core(true), path, format, lammps);
    });
    // Runs after the texts are complete, so an error raised here concerns the writing and carries
    // the prefix.
    py_errors::with_prefix(PyExc_OSError, "Failed to write file: ", [&] { util::write_files_atomic(files); });
    py::list out;
    for (const auto& f : files) out.append(py::str(f.first));
    return out;
}

void to_file(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    // The number after the names is how many arguments are required. Here it is 1, so p[0] can be
    // read without asking given first.
    Params p("to_file", {"path"}, 1, args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    py_args::SharedBorrow borrow(self.borrow);
    const auto format = py_errors::with_prefix(PyExc_ValueError, "", [&] {
        return assembly::output_format(py_files::extension_of(path));
    });
    // Uses default LAMMPS settings and ignores the returned paths, so the Python method returns
    // None.
    write_as(self, path, format, {});
}

py::list to_lammps(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("to_lammps", {"path", "cutoff"}, 1, args, kwargs);
    const std::string path = py_args::to_str(p[0], "path");
    engines::LammpsRunSettings lammps;
    // An omitted cutoff leaves the value that LammpsRunSettings starts with; the 6.0 in the
    // registered signature is only text and has to be kept in step with it.
    if (p.given(1)) lammps.cutoff = positive_cutoff(p[1]);
    py_args::SharedBorrow borrow(self.borrow);
    return write_as(self, path, assembly::OutputFormat::Lammps, lammps);
}

py::tuple compute_energy(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("compute_energy", {"cutoff", "num_threads"}, 0, args, kwargs);
    // No argument is required here, so each one is tested with given first. The fallbacks 6.0 and
    // 0 are repeated in the signature text below and must change together with it.
    const double cutoff = p.given(0) ? positive_cutoff(p[0]) : 6.0;
    const std::uint64_t threads = p.given(1) ? py_args::to_u64(p[1], "num_threads") : 0;
    py_args::SharedBorrow borrow(self.borrow);
    // The typed system is built from a copy, so computing forces leaves the atoms of self as they
    // were.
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
    // Three components per atom are reserved at once, which avoids regrowing the vector while the
    // rows are joined.
    forces.reserve(3 * ff.atoms.size());
    // Keeps atom order, so values 3k to 3k + 2 become row k of the returned array.
    for (const auto& atom : ff.atoms) forces.insert(forces.end(), atom.force.data(), atom.force.data() + 3);
    return py::make_tuple(terms, py_arrays::matrix_array(forces, ff.atoms.size(), 3));
}

}  // namespace

// The $self marker and the defaults in these strings are what Python shows as the signature; they
// do not set any default themselves.
void register_system_output(py::class_<PySystem>& cls) {
    cls.def("to_file", &to_file, signature_doc("to_file($self, path)").c_str());
    cls.def("to_lammps", &to_lammps, signature_doc("to_lammps($self, path, cutoff=6.0)").c_str());
    cls.def("compute_energy", &compute_energy, signature_doc("compute_energy($self, cutoff=6.0, num_threads=0)").c_str());
}

}  // namespace zolt::py_classes
