// System.with_coordinates and System.with_frame: a copy of the cell with new positions and
// lattice vectors, given as arrays or read from the last frame of a trajectory file, as an engine
// hands a cell back after a run.
#include <cmath>
#include <string>

#include <Eigen/LU>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/domain_args.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "system/py_system.hpp"
#include "zolt/analysis/trajectory_loader.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using py_args::Params;

namespace {

// Refuses NaN and both infinities; name only labels the message.
void require_finite(const std::array<double, 3>& row, const char* name) {
    for (double v : row) {
        if (!std::isfinite(v)) py_args::raise(PyExc_ValueError, std::string(name) + " must be finite");
    }
}

// Returns a new System and leaves self unchanged. Both arguments are fully converted before the
// borrow is taken, so Python code run by a conversion does not run while self is borrowed.
py::object with_coordinates(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.with_coordinates", args, kwargs);
    const std::vector<py::object> rows = py_args::to_items(p[0], "positions");
    std::vector<Eigen::Vector3d> positions;
    positions.reserve(rows.size());
    for (const py::object& row : rows) {
        const std::array<double, 3> xyz = py_args::to_f64_row<3>(row, "positions");
        require_finite(xyz, "positions");
        positions.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    // Eigen leaves this matrix uninitialized, so it may be read only once new_cell is true.
    Eigen::Matrix3d cell;
    bool new_cell = false;
    if (p.given(1) && !p[1].is_none()) {
        const std::vector<py::object> vectors = py_args::to_items(p[1], "cell");
        if (vectors.size() != 3) {
            py_args::raise(PyExc_ValueError, "expected a sequence of length 3 (got " + std::to_string(vectors.size()) + ")");
        }
        for (int c = 0; c < 3; ++c) {
            const std::array<double, 3> v = py_args::to_f64_row<3>(vectors[c], "cell");
            require_finite(v, "cell");
            // Each input row becomes a column, the reverse of what the cell property does. A
            // second row of [2, 10, 0] sets cell(0, 1) to 2 and cell(1, 1) to 10.
            cell.col(c) = Eigen::Vector3d(v[0], v[1], v[2]);
        }
        // The absolute value admits left-handed cells. Writing the test as a negated comparison
        // also refuses a NaN determinant, which finite but huge entries can produce by overflow.
        if (!(std::abs(cell.determinant()) > 1e-9)) py_args::raise(PyExc_ValueError, "cell vectors span no volume");
        new_cell = true;
    }
    py_args::SharedBorrow borrow(self.borrow);
    if (positions.size() != self.atoms.size()) {
        py_args::raise(PyExc_ValueError, "positions has " + std::to_string(positions.size()) + " rows, the system " +
                                             std::to_string(self.atoms.size()) + " atoms");
    }
    // The round trip through to_core makes an independent copy, so bonds, charges and force field
    // carry over.
    PySystem out = PySystem::from_core(self.to_core(true));
    for (std::size_t i = 0; i < positions.size(); ++i) out.atoms[i].position = positions[i];
    if (new_cell) out.cell = cell;
    return py::cast(std::move(out));
}

// The last frame of the file, unwrapped by its image flags when it has them.
py::object with_frame(PySystem& self, const py::args& args, const py::kwargs& kwargs) {
    Params p("System.with_frame", args, kwargs);
    const std::string path = py_args::path_arg(p[0], "path");
    // The file is loaded before self is borrowed, and the loading lambda touches no Python
    // objects, as it runs without the GIL. The error translation stays outside it because raising
    // a Python exception needs the GIL.
    const Trajectory trajectory = py_errors::value_error(
        [&] { return py_host::without_gil([&] { return analysis::load_trajectory(path); }); });
    // Must come before the subtraction: with zero frames, last would become a huge index.
    if (trajectory.n_frames == 0) py_args::raise(PyExc_ValueError, path + " holds no frames");
    const std::size_t last = trajectory.n_frames - 1;
    py_args::SharedBorrow borrow(self.borrow);
    // Only the count is compared, so the file has to list the atoms in the order of this System.
    if (trajectory.n_atoms != self.atoms.size()) {
        py_args::raise(PyExc_ValueError, path + " holds " + std::to_string(trajectory.n_atoms) + " atoms, the system " +
                                             std::to_string(self.atoms.size()));
    }
    PySystem out = PySystem::from_core(self.to_core(true));
    // Set before the loop, because the image shift below uses the frame's own lattice and not the
    // one copied from self.
    out.cell = trajectory.cell(last);
    const double* xyz = trajectory.frame_positions(last);
    const bool images = trajectory.continuity == Continuity::image_flags;
    for (std::size_t i = 0; i < out.atoms.size(); ++i) {
        Eigen::Vector3d r(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
        if (images) {
            const std::int32_t* n = trajectory.frame_images(last) + 3 * i;
            // Adds whole lattice vectors: in a cubic cell of edge 10, x = 1 with image flag 2
            // becomes 21.
            r += out.cell * Eigen::Vector3d(n[0], n[1], n[2]);
        }
        out.atoms[i].position = r;
    }
    return py::cast(std::move(out));
}

}  // namespace

void register_system_coordinates(py::class_<PySystem>& cls) {
    cls.def("with_coordinates", &with_coordinates, py_api::docstring("System.with_coordinates").c_str());
    cls.def("with_frame", &with_frame, py_api::docstring("System.with_frame").c_str());
}

}  // namespace zolt::py_classes
