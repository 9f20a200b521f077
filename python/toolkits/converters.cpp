/*
 * Converts between core atoms, bonds and frames and the Python objects of RDKit, OpenFF and ASE.
 * Both exports and the OpenFF import put their inputs in a dict of locals, run an embedded Python
 * program on it and read the results back by key; the OpenFF export first builds an RDKit molecule
 * with the RDKit export. The RDKit import and the trajectory reader call methods of the Python
 * objects directly. A trajectory passes frame by frame through one packer, which is finished once
 * with the atom records.
 */
#include "toolkits/converters.hpp"

#include <fmt/format.h>
#include <pybind11/numpy.h>

#include "common/args.hpp"
#include "common/borrow.hpp"
#include "embedded_programs.hpp"
#include "common/embedded_run.hpp"
#include "common/py_lists.hpp"
#include "system/py_system.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

namespace zolt::py_convert {

namespace {

using py_args::raise;

py::list position_lists(const std::vector<Eigen::Vector3d>& positions) {
    py::list out;
    for (const auto& p : positions) out.append(py_lists::xyz_list(p));
    return out;
}

// The value under `key` of one record dict; a missing key is an internal fault.
py::handle field(const py::dict& record, const char* key, const char* list_name) {
    PyObject* value = PyDict_GetItemString(record.ptr(), key);  // borrowed
    // The lookup sets no Python exception for a missing key, so the fault is thrown from here. The
    // handle returned otherwise owns no reference and is valid only while the record keeps the
    // value.
    if (value == nullptr) throw InternalFault(fmt::format("an item of '{}' has no key '{}'", list_name, key));
    return value;
}

// The items of a sequence of dicts; TypeError for a str, a non-sequence or an item that is no dict.
std::vector<py::dict> dict_items(const py::handle& value, const char* name) {
    std::vector<py::dict> out;
    for (const auto& item : py_args::to_items(value, name)) {
        if (!PyDict_Check(item.ptr())) {
            raise(PyExc_TypeError, fmt::format("argument '{}': '{}' object is not an instance of 'dict'", name,
                                               py_args::type_name(item)));
        }
        // Takes its own reference, so the dict stays alive after the temporary item list is gone.
        out.push_back(py::reinterpret_borrow<py::dict>(item));
    }
    return out;
}

// At least three numbers of a coordinate row; fewer is refused with ValueError.
Eigen::Vector3d first_three(const py::handle& row, const char* name) {
    const auto items = py_args::to_items(row, name);
    if (items.size() < 3) {
        raise(PyExc_ValueError, fmt::format("a coordinate row of '{}' has {} values, expected 3", name, items.size()));
    }
    // Values after the third are ignored.
    return {py_args::to_f64(items[0], name), py_args::to_f64(items[1], name), py_args::to_f64(items[2], name)};
}

// The coordinate rows returned by get_positions(): a 2-D array is read directly, any other
// sequence row by row.
std::vector<Eigen::Vector3d> coordinate_rows(const py::handle& rows, const char* name) {
    std::vector<Eigen::Vector3d> out;
    // Only two-dimensional arrays take the fast path; a one-dimensional array of rows goes through
    // the loop at the end.
    if (py::isinstance<py::array>(rows) && py::reinterpret_borrow<py::array>(rows).ndim() == 2) {
        // Forcecast lets integer or float32 arrays be converted to double. If the conversion
        // fails, ensure clears the Python error and returns an empty object, and the rows are then
        // read one by one.
        auto array = py::array_t<double, py::array::forcecast>::ensure(rows);
        if (array) {
            // The column count is tested even when there are no rows, so a 0 by 2 array is
            // refused. Columns after the third are ignored.
            if (array.shape(1) < 3) {
                raise(PyExc_ValueError,
                      fmt::format("a coordinate row of '{}' has {} values, expected 3", name, array.shape(1)));
            }
            const auto view = array.unchecked<2>();
            out.reserve(static_cast<std::size_t>(view.shape(0)));
            for (py::ssize_t r = 0; r < view.shape(0); ++r) out.emplace_back(view(r, 0), view(r, 1), view(r, 2));
            return out;
        }
    }
    for (const auto& row : py_args::to_items(rows, name)) out.push_back(first_three(row, name));
    return out;
}

// 3 values: the diagonal; 9 values: the lattice vectors in storage order; otherwise zero.
Eigen::Matrix3d cell_of(const py::handle& item, const char* name) {
    // NumPy flattens row by row, so a 3 by 3 cell gives its first lattice vector as values 0 to 2.
    // Copied into Eigen's column storage, that vector becomes column 0.
    const std::vector<double> values = py_args::to_f64_list(item.attr("get_cell")().attr("flatten")(), name);
    Eigen::Matrix3d cell = Eigen::Matrix3d::Zero();
    if (values.size() == 3) {
        cell.diagonal() = Eigen::Vector3d(values[0], values[1], values[2]);
    } else if (values.size() == 9) {
        for (std::size_t k = 0; k < 9; ++k) cell.data()[k] = values[k];
    }
    return cell;
}

TrajectoryFrame frame_of(const py::handle& item, const char* name) {
    TrajectoryFrame frame;
    for (const Eigen::Vector3d& p : coordinate_rows(item.attr("get_positions")(), name)) {
        frame.positions.push_back({p.x(), p.y(), p.z()});
    }
    frame.cell = cell_of(item, name);
    return frame;
}

// Turns an Error from the packer into a Python ValueError. The index is the frame's position in
// the input, which differs from the number of frames already packed when the range skips some.
void add_frame(TrajectoryPacker& packer, std::size_t index, const TrajectoryFrame& frame) {
    try {
        packer.add(index, frame);
    } catch (const Error& e) {
        raise(PyExc_ValueError, e.what());
    }
}

Trajectory finish(TrajectoryPacker packer, std::vector<AtomInfo> atoms) {
    try {
        // The packer is taken by value and finished as an rvalue, so it is used up here and cannot
        // receive more frames.
        return std::move(packer).finish(std::move(atoms));
    } catch (const Error& e) {
        raise(PyExc_ValueError, e.what());
    }
}

std::vector<AtomInfo> symbol_records(const py::handle& item, const char* name) {
    std::vector<AtomInfo> out;
    for (auto& symbol : py_args::to_str_list(item.attr("get_chemical_symbols")(), name)) {
        // The size before the insertion serves as the id, so ids count from 0 in symbol order.
        out.push_back(AtomInfo{std::move(symbol), "UNK", out.size(), 0});
    }
    return out;
}

// The items of an RDKit collection (GetAtoms(), GetBonds()); a failing iteration is an internal fault.
std::vector<py::object> iterate_rdkit(const py::handle& owner, const char* method) {
    // Called outside the try block, so an object without this method raises its own Python error;
    // only a failure during iteration becomes an InternalFault.
    const py::object collection = owner.attr(method)();
    std::vector<py::object> out;
    try {
        for (auto item : collection) out.push_back(py::reinterpret_borrow<py::object>(item));
    } catch (py::error_already_set& e) {
        throw InternalFault(fmt::format("iterating over {}() failed: {}", method, e.what()));
    }
    return out;
}

}  // namespace

// Coordinates come from positions and not from the atoms, so a caller can export the same topology
// with other coordinates.
py::object to_rdkit_impl(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                         const std::vector<Eigen::Vector3d>& positions) {
    // Imported first, so a missing RDKit is reported before any data is converted.
    py::module_::import("rdkit.Chem");
    py::list atoms_data;
    for (const Atom& a : atoms) {
        // An empty residue name becomes RES, and others are upper-cased: lig is passed as LIG.
        const std::string res_name = a.res_name.empty() ? "RES" : util::to_upper(a.res_name);
        // The tuple carries no field names, so the order of its values is part of the contract
        // with the embedded program.
        atoms_data.append(py::make_tuple(a.element, static_cast<double>(a.formal_charge), res_name, a.res_id));
    }
    py::list bonds_data;
    for (const Bond& b : bonds) bonds_data.append(py::make_tuple(b.i, b.j, b.order));

    py::dict locals;
    locals["atoms_data"] = atoms_data;
    locals["bonds_data"] = bonds_data;
    locals["pos"] = position_lists(positions);
    // Inputs and results share this dict, so the key read on the next line must be the name the
    // program assigns.
    py_embedded::run_program(embedded::rdkit_builder, "<zolt rdkit_builder>", locals);
    return py_embedded::output(locals, "result_mol");
}

py::object to_openff_impl(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                          const std::vector<Eigen::Vector3d>& positions,
                          const std::optional<std::array<double, 9>>& cell_nm, const py::object& forcefield) {
    py::object rd_mol = to_rdkit_impl(atoms, bonds, positions);
    py::module_::import("openff.toolkit");
    py::module_::import("openff.units");

    py::list pos_nm;
    for (const auto& p : positions) {
        // Scales by 0.1, from ångström to nanometre, so 12.5 becomes 1.25. The list is flat: atom
        // k occupies entries 3k to 3k + 2.
        for (int k = 0; k < 3; ++k) pos_nm.append(p[k] * 0.1);
    }
    py::list charges;
    for (const Atom& a : atoms) charges.append(a.charge);

    py::dict locals;
    locals["rd_mol"] = rd_mol;
    locals["pos_nm"] = pos_nm;
    locals["partial_charges"] = charges;
    // Tells the program whether a cell exists. The key cell_nm is set only when this is true, so
    // the program has to test the flag before it reads the cell.
    locals["is_system"] = py::bool_(cell_nm.has_value());
    locals["ff"] = forcefield;
    if (cell_nm) {
        py::list cell;
        // Passed on as nine flat values without scaling; the caller supplies them in nanometres
        // already.
        for (double v : *cell_nm) cell.append(v);
        locals["cell_nm"] = cell;
    }
    py_embedded::run_program(embedded::openff_export, "<zolt openff_export>", locals);
    return py_embedded::output(locals, "result");
}

OpenffStructure from_openff_impl(const py::handle& obj) {
    py::module_::import("openff.toolkit");
    py::dict locals;
    locals["obj"] = obj;
    py_embedded::run_program(embedded::openff_import, "<zolt openff_import>", locals);

    const auto atom_dicts = dict_items(py_embedded::output(locals, "atoms_data"), "atoms_data");
    const auto bond_dicts = dict_items(py_embedded::output(locals, "bonds_data"), "bonds_data");
    const auto cell_rows = py_args::to_items(py_embedded::output(locals, "cell_ang"), "cell_ang");
    // The loop over the cell below indexes rows 0 to 2 without a check, so any other count is
    // refused here.
    if (cell_rows.size() != 3) {
        raise(PyExc_ValueError, fmt::format("expected a sequence of length 3 (got {})", cell_rows.size()));
    }

    OpenffStructure out;
    for (const auto& d : bond_dicts) {
        out.bonds.push_back(Bond{py_args::to_u64(field(d, "i", "bonds_data"), "bonds_data"),
                                 py_args::to_u64(field(d, "j", "bonds_data"), "bonds_data"),
                                 py_args::to_f64(field(d, "order", "bonds_data"), "bonds_data")});
    }
    for (const auto& d : atom_dicts) {
        Atom a;
        a.res_name = py_args::to_str(field(d, "res_name", "atoms_data"), "atoms_data");
        a.element = py_args::to_str(field(d, "element", "atoms_data"), "atoms_data");
        // The atom type is not read from the record; the RDKit import sets the same fixed text.
        a.atom_type = "XX";
        a.id = py_args::to_u64(field(d, "id", "atoms_data"), "atoms_data");
        a.res_id = py_args::to_u64(field(d, "res_id", "atoms_data"), "atoms_data");
        a.position = first_three(field(d, "pos", "atoms_data"), "atoms_data");
        a.charge = py_args::to_f64(field(d, "charge", "atoms_data"), "atoms_data");
        a.formal_charge = static_cast<float>(py_args::to_f64(field(d, "formal_charge", "atoms_data"), "atoms_data"));
        out.atoms.push_back(std::move(a));
    }
    for (int c = 0; c < 3; ++c) {
        const auto row = py_args::to_f64_row<3>(cell_rows[c], "cell_ang");
        // Row c of the program's cell becomes column c of the matrix, the same layout that cell_of
        // produces.
        out.cell.col(c) = Eigen::Vector3d(row[0], row[1], row[2]);
    }
    // Placed last because it needs the final atom count; the bonds were read before the atoms.
    check_bond_indices(out.bonds, out.atoms.size());
    return out;
}

MoleculeTemplate extract_rdkit_template(const py::handle& mol, const std::string& name) {
    py::object positions = mol.attr("GetConformer")().attr("GetPositions")();
    // No conversion takes place here: an array of another dtype, such as float32, is a TypeError,
    // whereas coordinate_rows would cast it.
    if (!py::isinstance<py::array_t<double>>(positions) || py::reinterpret_borrow<py::array>(positions).ndim() != 2) {
        raise(PyExc_TypeError, "GetPositions() must return a two-dimensional float64 array");
    }
    // Copied before any further Python call can change the array.
    const auto view = py::reinterpret_borrow<py::array_t<double>>(positions).unchecked<2>();
    // An array without rows passes whatever its column count, since no column is then read.
    if (view.shape(0) > 0 && view.shape(1) < 3) {
        raise(PyExc_TypeError, "GetPositions() must return a two-dimensional float64 array with 3 columns");
    }
    std::vector<Eigen::Vector3d> rows;
    rows.reserve(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t r = 0; r < view.shape(0); ++r) rows.emplace_back(view(r, 0), view(r, 1), view(r, 2));

    std::vector<std::string> symbols;
    for (const auto& atom : iterate_rdkit(mol, "GetAtoms")) {
        symbols.push_back(py_args::to_str(atom.attr("GetSymbol")(), "mol"));
    }
    MoleculeTemplate out;
    for (const auto& bond : iterate_rdkit(mol, "GetBonds")) {
        out.bonds.push_back(Bond{py_args::to_u64(bond.attr("GetBeginAtomIdx")(), "mol"),
                                 py_args::to_u64(bond.attr("GetEndAtomIdx")(), "mol"),
                                 py_args::to_f64(bond.attr("GetBondTypeAsDouble")(), "mol")});
    }
    // Fewer symbols than rows would make the loop below read past the end. Surplus symbols are
    // dropped, so 3 symbols with 2 rows give 2 atoms.
    if (symbols.size() < rows.size()) {
        throw InternalFault(fmt::format("the molecule has {} atoms but {} positions", symbols.size(), rows.size()));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Atom a;
        a.res_name = name;
        a.element = symbols[i];
        a.atom_type = "XX";
        a.id = i;
        a.res_id = 0;
        a.position = rows[i];
        out.atoms.push_back(std::move(a));
    }
    // Compares the bonds with the atoms that were kept; in the case of 2 kept atoms, a bond to
    // index 2 has no partner.
    check_bond_indices(out.bonds, out.atoms.size());
    return out;
}

Trajectory extract_trajectory(const py::handle& input, const char* arg_name, const FrameRange& range) {
    TrajectoryPacker packer;
    std::vector<AtomInfo> atoms;
    // Tested before ASE is imported, so a System works without ASE installed.
    if (py::isinstance<py_classes::PySystem>(input)) {
        auto& system = input.cast<py_classes::PySystem&>();
        py_args::SharedBorrow borrow(system.borrow);
        for (const Atom& a : system.atoms) {
            AtomInfo info{a.element, a.res_name, a.id, 0};
            // The residue id serves as the molecule number.
            info.molecule = a.res_id;
            atoms.push_back(std::move(info));
        }
        // A single structure counts as frame 0. If the range leaves it out, the atom records still
        // go to finish, with no frame packed.
        if (range.contains(0)) {
            TrajectoryFrame frame;
            frame.positions.reserve(system.atoms.size());
            for (const Atom& a : system.atoms) frame.positions.push_back({a.position.x(), a.position.y(), a.position.z()});
            frame.cell = system.cell;
            add_frame(packer, 0, frame);
        }
        return finish(std::move(packer), std::move(atoms));
    }

    py::object atoms_class = py::module_::import("ase").attr("Atoms");
    const int is_atoms = PyObject_IsInstance(input.ptr(), atoms_class.ptr());
    // A negative result means that the instance test itself raised, and that Python error is
    // passed on.
    if (is_atoms < 0) throw py::error_already_set();
    if (is_atoms == 1) {
        atoms = symbol_records(input, arg_name);
        if (range.contains(0)) add_frame(packer, 0, frame_of(input, arg_name));
        return finish(std::move(packer), std::move(atoms));
    }
    if (PyList_Check(input.ptr())) {
        // Indexed with the current length each time: the items' methods may change the list.
        for (std::size_t k = range.start; !range.past_end(k) && k < static_cast<std::size_t>(PyList_Size(input.ptr()));
             k += range.step) {
            // PyList_GetItem returns a borrowed reference; taking an own one keeps the item alive
            // if its methods remove it from the list.
            const auto item = py::reinterpret_borrow<py::object>(PyList_GetItem(input.ptr(), static_cast<Py_ssize_t>(k)));
            const TrajectoryFrame frame = frame_of(item, arg_name);
            // Symbols are read only until a first frame is packed, so the atom records come from
            // the first selected item. With start 2 and step 3 on a list of 10, frames 2, 5 and 8
            // are read and item 2 supplies the symbols.
            if (packer.frames() == 0) atoms = symbol_records(item, arg_name);
            add_frame(packer, k, frame);
        }
        return finish(std::move(packer), std::move(atoms));
    }
    // Reached by any other type, including a tuple of Atoms, because only lists and their
    // subclasses pass the check above.
    raise(PyExc_TypeError, "Input must be a System, ASE Atoms, or List[Atoms]");
}

}  // namespace zolt::py_convert
