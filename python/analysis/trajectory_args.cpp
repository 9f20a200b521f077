/*
 * Turns the Python arguments of trajectory analyses into a loaded Trajectory. Options are read
 * from a Params by index, with start, stop and step in consecutive slots, and FrameRange::make
 * checks the three together before any frame is read. Path inputs go to the loader inside
 * without_gil, while in-memory objects are converted outside it because that step works on Python
 * objects.
 */
#include "analysis/trajectory_args.hpp"

#include "toolkits/converters.hpp"
#include "common/domain_args.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "zolt/analysis/topology_file.hpp"
#include "zolt/analysis/trajectory_loader.hpp"

namespace zolt::py_trajectory {

FrameRange frame_range(const py_args::Params& p, std::size_t k) {
    std::optional<std::size_t> values[3];
    const char* names[3] = {"start", "stop", "step"};
    // A slot that was not given stays nullopt, which leaves the default to FrameRange::make.
    for (std::size_t i = 0; i < 3; ++i) {
        if (p.given(k + i)) values[i] = static_cast<std::size_t>(py_args::to_u64(p[k + i], names[i]));
    }
    return py_errors::value_error([&] { return FrameRange::make(values[0], values[1], values[2]); });
}

std::string topology_arg(const py_args::Params& p, std::size_t k) {
    return p.given(k) ? py_args::path_arg(p[k], "topology") : std::string();
}

Trajectory trajectory_of(const py::handle& input, const FrameRange& range, const std::string& topology) {
    Trajectory trajectory;
    if (PyUnicode_Check(input.ptr()) || py::hasattr(input, "__fspath__")) {
        const std::string file = py_args::path_arg(input, "input");
        trajectory = py_host::without_gil([&] { return analysis::load_trajectory(file, range, nullptr, {}, topology); });
    } else {
        trajectory = py_convert::extract_trajectory(input, "input", range);
        // A path input hands its topology to load_trajectory; an in-memory one has it applied
        // here, after extraction has filled the trajectory.
        if (!topology.empty()) {
            py_host::without_gil([&] { analysis::apply_topology(trajectory, analysis::load_topology(topology), topology, "input"); });
        }
    }
    // Covers both branches; read_block makes no such check.
    if (trajectory.n_frames == 0) py_args::raise(PyExc_ValueError, "The input holds no frames");
    return trajectory;
}

Trajectory read_block(const std::string& path, const py_args::Params& p, std::size_t k, const std::string& topology,
                      std::size_t* step_out) {
    const std::size_t start = p.given(k) ? py_args::to_u64(p[k], "start") : 0;
    std::optional<std::size_t> stop;
    if (p.given(k + 1)) stop = py_args::to_u64(p[k + 1], "stop");
    const std::size_t step = p.given(k + 2) ? py_args::to_u64(p[k + 2], "step") : 1;
    io::FrameStart from;
    if (p.given(k + 3)) {
        if (!p.given(k)) {
            py_args::raise(PyExc_ValueError, "offset needs start, the index of the frame at that offset (both come from "
                                             "frame_index)");
        }
        // The offset is paired with the index of the frame found there: start=100 and offset=52000
        // give {52000, 100}.
        from = {py_args::to_u64(p[k + 3], "offset"), start};
    }
    if (step_out) *step_out = step;
    const FrameRange range = py_errors::value_error([&] { return FrameRange::make(start, stop, step); });
    return py_host::without_gil([&] { return analysis::load_trajectory(path, range, nullptr, from, topology); });
}

}  // namespace zolt::py_trajectory
