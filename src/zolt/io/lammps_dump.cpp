#include "zolt/io/lammps_dump.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/line_reader.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {
namespace {

constexpr std::string_view kTimestepHeader = "ITEM: TIMESTEP";
// Frames announcing more atoms than this grow their sequences instead of reserving up front,
// so a corrupt count cannot demand memory the file does not back.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 20;

// Splits at Unicode whitespace into `words`, reusing its storage (atom lines are the hot path).
void split_words(std::string_view text, std::vector<std::string_view>& words) {
    words.clear();
    std::size_t pos = 0, start = std::string_view::npos;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        bool space;
        if (byte < 0x80) {
            space = byte == ' ' || (byte >= '\t' && byte <= '\r');
            ++pos;
        } else {
            space = util::is_unicode_whitespace(util::next_code_point(text, pos));
        }
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, here - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = here;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
}

// A coordinate in the standard decimal grammar (optional sign, fraction, exponent, inf, nan).
double parse_coordinate(std::string_view word) {
    std::string_view body = word;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body.front() == '-') throw Error("error while parsing a float");
    }
    if (body.empty()) throw Error("error while parsing a float");
    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (end != body.data() + body.size() || body.find('(') != std::string_view::npos) {
        throw Error("error while parsing a float");
    }
    if (ec == std::errc::result_out_of_range) return util::parse_f64(word);  // overflow to inf, underflow to 0
    if (ec != std::errc()) throw Error("error while parsing a float");
    return value;
}

double box_number(std::string_view word) {
    try {
        return util::parse_f64(word);
    } catch (const Error&) {
        return 0.0;
    }
}

struct Columns {
    std::size_t type = 0, x = 0, y = 0, z = 0;
    std::optional<std::size_t> element;
    bool scaled = false;
    std::size_t needed = 0;  // words an atom line must have
};

std::optional<std::size_t> find_column(const std::vector<std::string_view>& names,
                                       std::initializer_list<std::string_view> accepted) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(accepted.begin(), accepted.end(), names[i]) != accepted.end()) return i;
    }
    return std::nullopt;
}

Columns find_columns(const std::vector<std::string_view>& header) {
    const std::vector<std::string_view> names(header.begin() + 2, header.end());
    Columns cols;
    const auto require = [&](std::initializer_list<std::string_view> accepted, const char* message) {
        const auto found = find_column(names, accepted);
        if (!found) throw Error(message);
        return *found;
    };
    cols.type = require({"type"}, "No type col");
    cols.x = require({"x", "xs", "xu", "xsu"}, "No x col");
    cols.y = require({"y", "ys", "yu", "ysu"}, "No y col");
    cols.z = require({"z", "zs", "zu", "zsu"}, "No z col");
    cols.element = find_column(names, {"element"});
    cols.scaled = find_column(names, {"xs", "ys", "zs", "xsu", "ysu", "zsu"}).has_value();
    cols.needed = std::max({cols.type, cols.x, cols.y, cols.z, cols.element.value_or(0)}) + 1;
    return cols;
}

// Reads one frame after its "ITEM: TIMESTEP" line.
class FrameReader {
public:
    FrameReader(util::LineReader& reader, std::size_t frame_number) : reader_(reader), frame_number_(frame_number) {}

    LammpsFrame read() {
        LammpsFrame frame;
        frame.timestep = util::parse_u64(util::trim(next("the timestep")));
        next("the atom count header");
        frame.num_atoms = util::parse_u64(util::trim(next("the atom count")));
        next("the box header");
        read_box(frame);

        split_words(next("the column header"), words_);
        if (words_.size() < 2) {
            throw Error(fmt::format("Invalid column header at line {}: expected \"ITEM: ATOMS\" and column names",
                                    reader_.line_number()));
        }
        const Columns cols = find_columns(words_);
        read_atoms(frame, cols);
        if (cols.scaled) unscale(frame);
        return frame;
    }

private:
    const std::string& next(std::string_view what) {
        if (!reader_.read_line(line_)) {
            throw Error(fmt::format("File ends inside frame {} (expected {})", frame_number_, what));
        }
        return line_;
    }

    void read_box(LammpsFrame& frame) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            split_words(next("a box line"), words_);
            if (words_.size() < 2) throw Error("Invalid box bounds");
            frame.box_bounds[axis] = {box_number(words_[0]), box_number(words_[1])};
            frame.tilt[axis] = words_.size() >= 3 ? box_number(words_[2]) : 0.0;
        }
        // A tilted box is written as its bounding box; recover the cell bounds from it.
        const auto [xy, xz, yz] = frame.tilt;
        frame.box_bounds[0][0] -= std::min({0.0, xy, xz, xy + xz});
        frame.box_bounds[0][1] -= std::max({0.0, xy, xz, xy + xz});
        frame.box_bounds[1][0] -= std::min(0.0, yz);
        frame.box_bounds[1][1] -= std::max(0.0, yz);
    }

    void read_atoms(LammpsFrame& frame, const Columns& cols) {
        const std::uint64_t n = frame.num_atoms;
        const auto reserve = static_cast<std::size_t>(std::min(n, kMaxReserve));
        frame.types.reserve(reserve);
        frame.positions.reserve(reserve);
        if (cols.element) {
            frame.elements.emplace();
            frame.elements->reserve(reserve);
        }
        for (std::uint64_t k = 0; k < n; ++k) {
            if (!reader_.read_line(line_)) {
                throw Error(fmt::format("File ends inside frame {} (expected atom line {} of {})", frame_number_, k + 1, n));
            }
            split_words(line_, words_);
            if (words_.size() < cols.needed) {
                throw Error(fmt::format("Too few columns in atom line {} (found {}, need {})", reader_.line_number(),
                                        words_.size(), cols.needed));
            }
            frame.types.push_back(util::parse_u64(words_[cols.type]));
            if (cols.element) frame.elements->emplace_back(words_[*cols.element]);
            frame.positions.push_back({parse_coordinate(words_[cols.x]), parse_coordinate(words_[cols.y]),
                                       parse_coordinate(words_[cols.z])});
        }
    }

    static void unscale(LammpsFrame& frame) {
        const auto& b = frame.box_bounds;
        const double lx = b[0][1] - b[0][0], ly = b[1][1] - b[1][0], lz = b[2][1] - b[2][0];
        const auto [xy, xz, yz] = frame.tilt;
        for (auto& p : frame.positions) {
            const auto [xs, ys, zs] = p;
            p = {b[0][0] + xs * lx + ys * xy + zs * xz, b[1][0] + ys * ly + zs * yz, b[2][0] + zs * lz};
        }
    }

    util::LineReader& reader_;
    std::size_t frame_number_;
    std::string line_;
    std::vector<std::string_view> words_;
};

}  // namespace

Eigen::Matrix3d LammpsFrame::cell_rows() const {
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    h(0, 0) = box_bounds[0][1] - box_bounds[0][0];
    h(1, 0) = tilt[0];
    h(1, 1) = box_bounds[1][1] - box_bounds[1][0];
    h(2, 0) = tilt[1];
    h(2, 1) = tilt[2];
    h(2, 2) = box_bounds[2][1] - box_bounds[2][0];
    return h;
}

Eigen::Matrix3d TrajectoryArrays::box(std::size_t frame) const {
    Eigen::Matrix3d h;
    const double* b = boxes.data() + frame * 9;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) h(r, c) = b[r * 3 + c];
    return h;
}

TrajectoryArrays TrajectoryArrays::zeros(std::size_t n_frames, std::size_t n_atoms) {
    TrajectoryArrays arrays;
    arrays.n_frames = n_frames;
    arrays.n_atoms = n_atoms;
    arrays.positions.assign(n_frames * n_atoms * 3, 0.0);
    arrays.boxes.assign(n_frames * 9, 0.0);
    return arrays;
}

LammpsTrajectory parse_dump_file(const std::string& path, util::ProgressMeter* progress) {
    util::LineReader reader(path);
    LammpsTrajectory trajectory;
    std::string line;
    while (reader.read_line(line)) {
        if (!util::trim(line).starts_with(kTimestepHeader)) continue;
        trajectory.frames.push_back(FrameReader(reader, trajectory.frames.size() + 1).read());
        if (progress) progress->advance();
    }
    return trajectory;
}

TrajectoryArrays traj_to_arrays(const LammpsTrajectory& trajectory) {
    if (trajectory.frames.empty()) throw Error("The trajectory has no frames");
    const std::size_t n = trajectory.frames.front().num_atoms;
    for (std::size_t f = 1; f < trajectory.frames.size(); ++f) {
        const std::size_t count = trajectory.frames[f].positions.size();
        if (count < n) {
            throw Error(fmt::format("Frame {} holds {} atoms, fewer than the {} of the first frame", f + 1, count, n));
        }
    }
    TrajectoryArrays arrays = TrajectoryArrays::zeros(trajectory.frames.size(), n);
    for (std::size_t f = 0; f < arrays.n_frames; ++f) {
        const LammpsFrame& frame = trajectory.frames[f];
        double* out = arrays.positions.data() + f * n * 3;
        for (std::size_t i = 0; i < n; ++i) {
            std::copy(frame.positions[i].begin(), frame.positions[i].end(), out + i * 3);
        }
        const Eigen::Matrix3d h = frame.cell_rows();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) arrays.boxes[f * 9 + r * 3 + c] = h(r, c);
    }
    return arrays;
}

}  // namespace zolt::io
