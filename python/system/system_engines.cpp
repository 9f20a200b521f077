// System.get_force_field_terms (the force-field model as NumPy arrays), System.to_openmm,
// which hands those arrays to the embedded OpenMM builder, and System.equilibrate, which runs
// the protocols of the zolt_equilibrate module installed beside this one.
#include <cmath>
#include <string>

#include <pybind11/numpy.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/embedded_run.hpp"
#include "common/errors.hpp"
#include "common/numpy_out.hpp"
#include "embedded_programs.hpp"
#include "system/py_system.hpp"
#include "zolt/engines/engine_model.hpp"
#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/forcefield/interactions.hpp"
#include "zolt/model/cell_frame.hpp"
#include "zolt/model/molecule_ids.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;
using namespace zolt::forcefield;

namespace {

// Rows of atom indices as an (n, N) int64 array.
template <typename Terms, typename Atoms>
py::array_t<std::int64_t> index_array(const Terms& terms, std::size_t width, Atoms&& atoms_of) {
    // The array is sized up front and filled through a running pointer, so atoms_of must yield
    // exactly width indices for each term. Bonds 0-1 and 1-2 give shape (2, 2) and the values 0,
    // 1, 1, 2.
    py::array_t<std::int64_t> out({static_cast<py::ssize_t>(terms.size()), static_cast<py::ssize_t>(width)});
    std::int64_t* p = out.mutable_data();
    for (const auto& t : terms) {
        for (std::size_t a : atoms_of(t)) *p++ = static_cast<std::int64_t>(a);
    }
    return out;
}

// One integer per item as a one-dimensional int64 array.
template <typename Items, typename Value>
py::array_t<std::int64_t> integer_array(const Items& items, Value&& value) {
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(items.size()));
    std::int64_t* p = out.mutable_data();
    for (const auto& item : items) *p++ = static_cast<std::int64_t>(value(item));
    return out;
}

// One double per term, in the order of terms, so that entry i belongs to row i of the index array
// built from the same container.
template <typename Terms, typename Value>
py::array_t<double> value_array(const Terms& terms, Value&& value) {
    std::vector<double> v;
    v.reserve(terms.size());
    for (const auto& t : terms) v.push_back(value(t));
    return py_arrays::vector_array(v);
}

// Flattens the model into named arrays. Arrays of one term kind run in parallel: row i of bonds,
// bond_k and bond_r0 describes the same bond. The keys are what Python callers see and what
// to_openmm passes on as "terms", so renaming one affects both. Values are copied as the model
// holds them, with no unit conversion here.
py::dict terms_dict(const engines::EngineModel& cell) {
    const ForceFieldModel& m = cell.model;
    const std::size_t n = m.atom_count(), types = m.atom_types.size();
    py::dict d;
    d["name"] = m.name;

    // Positions of the whole molecules in the engine frame: a along x, b in the xy plane.
    const CellFrame frame = CellFrame::of(cell.whole.cell);
    std::vector<double> positions, box;
    for (const Atom& a : cell.whole.atoms) {
        // Positions and box must come from the same frame; rotating only one of them would break
        // the periodic images.
        const Eigen::Vector3d p = frame.transform * a.position;
        positions.insert(positions.end(), {p.x(), p.y(), p.z()});
    }
    // Takes the frame matrix column by column, so row c of "box" is lattice vector c. A matrix
    // with 2 at (0, 1) shows it at box[1][0].
    for (int c = 0; c < 3; ++c) box.insert(box.end(), {frame.matrix(0, c), frame.matrix(1, c), frame.matrix(2, c)});
    d["positions"] = py_arrays::matrix_array(positions, n, 3);
    d["box"] = py_arrays::matrix_array(box, 3, 3);

    py::list elements, residue_names;
    std::vector<double> masses, charges(m.charges);
    for (std::size_t a = 0; a < n; ++a) {
        // Element and mass are looked up through the atom's type, whereas charges are stored per
        // atom and residue names come from the atoms themselves. This relies on whole.atoms and
        // type_of using the same atom order.
        const ModelAtomType& t = m.atom_types[m.type_of[a]];
        elements.append(mixed_case_symbol(t.element));
        masses.push_back(t.mass);
        residue_names.append(cell.whole.atoms[a].res_name);
    }
    d["elements"] = elements;
    d["masses"] = py_arrays::vector_array(masses);
    d["charges"] = py_arrays::vector_array(charges);
    d["residue_names"] = residue_names;
    const std::vector<std::uint64_t> molecules = molecule_ids(cell.whole);
    d["molecules"] = integer_array(molecules, [](std::uint64_t id) { return id; });
    d["atom_types"] = integer_array(m.type_of, [](std::size_t t) { return t; });
    std::vector<double> sigma, epsilon;
    // The full square is written, with (i, j) and (j, i) both present, so a pair of atoms can be
    // looked up directly by their two atom_types. Two types give the order 00, 01, 10, 11.
    for (std::size_t i = 0; i < types; ++i) {
        for (std::size_t j = 0; j < types; ++j) {
            sigma.push_back(m.sigma(i, j));
            epsilon.push_back(m.epsilon(i, j));
        }
    }
    d["lj_sigma"] = py_arrays::matrix_array(sigma, types, types);
    d["lj_epsilon"] = py_arrays::matrix_array(epsilon, types, types);
    // Any rule other than Geometric is reported as lorentz_berthelot, so a new MixingRule value
    // needs its own case here.
    d["mixing"] = m.pairs.mixing == MixingRule::Geometric ? "geometric" : "lorentz_berthelot";

    d["bonds"] = index_array(m.bonds, 2, [](const HarmonicBond& t) { return t.atoms; });
    d["bond_k"] = value_array(m.bonds, [](const HarmonicBond& t) { return t.k; });
    d["bond_r0"] = value_array(m.bonds, [](const HarmonicBond& t) { return t.r0; });
    d["harmonic_angles"] = index_array(m.harmonic_angles, 3, [](const HarmonicAngle& t) { return t.atoms; });
    d["harmonic_angle_k"] = value_array(m.harmonic_angles, [](const HarmonicAngle& t) { return t.k; });
    d["harmonic_angle_theta0"] = value_array(m.harmonic_angles, [](const HarmonicAngle& t) { return t.theta0; });
    d["fourier_angles"] = index_array(m.fourier_angles, 3, [](const FourierAngle& t) { return t.atoms; });
    // The flag travels as 1.0 or 0.0 because value_array holds only doubles.
    d["fourier_angle_linear"] = value_array(m.fourier_angles, [](const FourierAngle& t) { return t.linear ? 1.0 : 0.0; });
    d["fourier_angle_k"] = value_array(m.fourier_angles, [](const FourierAngle& t) { return t.k; });
    d["fourier_angle_c0"] = value_array(m.fourier_angles, [](const FourierAngle& t) { return t.c0; });
    d["fourier_angle_c1"] = value_array(m.fourier_angles, [](const FourierAngle& t) { return t.c1; });
    d["fourier_angle_c2"] = value_array(m.fourier_angles, [](const FourierAngle& t) { return t.c2; });

    // One row per cosine of a proper torsion.
    struct Row {
        std::array<std::size_t, 4> atoms;
        Cosine cosine;
    };
    std::vector<Row> cosines;
    // A torsion with cosines n = 1 and n = 3 gives two rows with the same four atoms, and one
    // without cosines gives none. The row count is therefore the number of cosines, not of
    // torsions, and all four torsion arrays must be built from this list.
    for (const PeriodicTorsion& t : m.torsions) {
        for (const Cosine& c : t.cosines) cosines.push_back({t.atoms, c});
    }
    d["torsions"] = index_array(cosines, 4, [](const Row& r) { return r.atoms; });
    d["torsion_k"] = value_array(cosines, [](const Row& r) { return r.cosine.k; });
    d["torsion_n"] = value_array(cosines, [](const Row& r) { return static_cast<double>(r.cosine.n); });
    d["torsion_phase"] = value_array(cosines, [](const Row& r) { return r.cosine.phase; });
    d["impropers"] = index_array(m.impropers, 4, [](const PeriodicImproper& t) { return t.atoms; });
    d["improper_k"] = value_array(m.impropers, [](const PeriodicImproper& t) { return t.cosine.k; });
    d["improper_n"] = value_array(m.impropers, [](const PeriodicImproper& t) { return static_cast<double>(t.cosine.n); });
    d["improper_phase"] = value_array(m.impropers, [](const PeriodicImproper& t) { return t.cosine.phase; });
    d["plane_restraints"] = index_array(m.plane_restraints, 4, [](const PlaneRestraint& t) { return t.atoms; });
    d["plane_restraint_k"] = value_array(m.plane_restraints, [](const PlaneRestraint& t) { return t.k; });

    // The pair keeps its atoms in two separate fields, so they are packed into an array that
    // index_array can iterate over.
    d["special_pairs"] = index_array(cell.special_pairs, 2, [](const engines::SpecialPair& p) {
        return std::array<std::size_t, 2>{p.i, p.j};
    });
    d["special_pair_kind"] = integer_array(cell.special_pairs, [](const engines::SpecialPair& p) { return p.kind; });
    d["lj_13"] = m.pairs.lj_13;
    d["lj_14"] = m.pairs.lj_14;
    d["coulomb_13"] = m.pairs.coulomb_13;
    d["coulomb_14"] = m.pairs.coulomb_14;
    d["taper_start"] = m.pairs.taper_start;
    d["coulomb_alpha"] = m.electrostatics.alpha;
    d["coulomb_factor"] = m.electrostatics.factor;
    d["coulomb_constant"] = kCoulombConstant;
    // Nested lists instead of an array, since molecules may differ in their number of atoms.
    py::list rigid;
    for (const auto& molecule : m.rigid_molecules) {
        py::list atoms;
        for (std::size_t atom : molecule) atoms.append(atom);
        rigid.append(atoms);
    }
    d["rigid_molecules"] = rigid;
    return d;
}

// Builds the model from a temporary copy that includes the bonds, and reports failures as
// ValueError. It takes no borrow itself: the caller must already hold one, as
// get_force_field_terms and to_openmm do.
engines::EngineModel engine_model_of(PySystem& self) {
    return py_errors::value_error([&] { return engines::engine_model(self.to_core(true)); });
}

double cutoff_arg(py::handle value) {
    const double cutoff = py_args::to_f64(value, "cutoff");
    // The negated comparison refuses NaN along with zero and negative values; infinity passes it
    // and needs the second test.
    if (!(cutoff > 0.0) || !std::isfinite(cutoff)) py_args::raise(PyExc_ValueError, "cutoff must be positive");
    return cutoff;
}

// The terms with the shift constants of the damped shifted-force Coulomb at the cutoff.
py::dict terms_at(const engines::EngineModel& cell, double cutoff) {
    py::dict d = terms_dict(cell);
    // The shift depends on the cutoff and not on the model alone, which is why it is added here
    // and not in terms_dict.
    const Electrostatics::Shift shift = cell.model.electrostatics.shift(cutoff);
    d["cutoff"] = cutoff;
    d["coulomb_shift_energy"] = shift.energy;
    d["coulomb_shift_force"] = shift.force;
    return d;
}

py::dict get_force_field_terms(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.get_force_field_terms", args, kwargs);
    // Checked before the borrow and the model build, so a bad cutoff fails without that work.
    const double cutoff = cutoff_arg(p[0]);
    py_args::SharedBorrow borrow(self.borrow);
    return terms_at(engine_model_of(self), cutoff);
}

// Arguments are checked first, then the model is built, and only then are the defaults settled,
// because they depend on the model's mixing rule. The borrow lasts until the embedded program has
// finished.
py::object to_openmm(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.to_openmm", args, kwargs);
    const bool rigid_water = py_args::to_bool(p[2], "rigid_water");
    // Stays empty when the caller makes no choice; an explicit empty string is refused below, so
    // the two cases cannot be confused.
    std::string nonbonded;
    if (p.given(0)) {
        nonbonded = py_args::to_str(p[0], "nonbonded");
        if (nonbonded != "pme" && nonbonded != "exact") {
            py_args::raise(PyExc_ValueError, "nonbonded must be \"pme\" or \"exact\" (got '" + nonbonded + "')");
        }
    }
    // The 0.0 is only a filler and never reaches the model, since given(1) is tested again where
    // the cutoff is chosen.
    const double given_cutoff = p.given(1) ? cutoff_arg(p[1]) : 0.0;
    py_args::SharedBorrow borrow(self.borrow);
    const engines::EngineModel cell = engine_model_of(self);
    // PME goes through OpenMM's NonbondedForce, which mixes by Lorentz-Berthelot only.
    const bool lorentz_berthelot = cell.model.pairs.mixing == MixingRule::LorentzBerthelot;
    if (nonbonded.empty()) nonbonded = lorentz_berthelot ? "pme" : "exact";
    // Only an explicit "pme" can get here with geometric mixing, as the default above has already
    // picked "exact" for such a model.
    if (nonbonded == "pme" && !lorentz_berthelot) {
        py_args::raise(PyExc_ValueError, "nonbonded=\"pme\" needs Lorentz-Berthelot mixing, and the " + cell.model.name +
                                             " model mixes geometrically: use nonbonded=\"exact\"");
    }
    // A given cutoff wins, so 9.0 stays 9.0 in both modes. Otherwise "pme" uses 10.0 and "exact"
    // 6.0, which is why this has to follow the choice of nonbonded.
    const double cutoff = p.given(1) ? given_cutoff : nonbonded == "pme" ? 10.0 : 6.0;
    // One dictionary serves both directions: the program finds its inputs here by name and leaves
    // its answer under "result".
    py::dict locals;
    locals["terms"] = terms_at(cell, cutoff);
    locals["nonbonded"] = nonbonded;
    locals["cutoff"] = cutoff;
    locals["rigid_water"] = rigid_water;
    py_embedded::run_program(embedded::openmm_export, "<zolt openmm_export>", locals);
    return py_embedded::output(locals, "result");
}

// The protocols drive engines from Python (OpenMM in process, LAMMPS and GROMACS as programs),
// so their runner is the pure-Python module; this method only hands the cell over.
py::object equilibrate(py::object self, const py::args& args, const py::kwargs& kwargs) {
    // Imported on each call and not at registration, so the extension loads without that module
    // and a missing one raises an import error only here. No borrow is held, which leaves methods
    // that the runner calls on self free to take their own.
    const py::object run = py::module_::import("zolt_equilibrate").attr("equilibrate");
    return run(self, *args, **kwargs);
}

}  // namespace

void register_system_engines(py::class_<PySystem>& cls) {
    cls.def("get_force_field_terms", &get_force_field_terms, py_api::docstring("System.get_force_field_terms").c_str());
    cls.def("to_openmm", &to_openmm, py_api::docstring("System.to_openmm").c_str());
    cls.def("equilibrate", &equilibrate, py_api::docstring("System.equilibrate").c_str());
}

}  // namespace zolt::py_classes
