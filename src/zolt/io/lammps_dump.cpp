#include "zolt/io/lammps_dump.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_error.hpp"
#include "zolt/util/line_reader.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/text.hpp"
#include "zolt/util/interrupt.hpp"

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
    if (ec == std::errc::result_out_of_range) value = util::parse_f64(word);  // overflow to inf, underflow to 0
    else if (ec != std::errc()) throw Error("error while parsing a float");
    if (!std::isfinite(value)) throw Error(fmt::format("Coordinate {} is not a finite number", word));
    return value;
}

// An unsigned integer column (type, id, mol). Words of up to 18 plain digits cannot overflow
// and are summed directly; anything else goes through the parser for its checks and messages.
std::uint64_t parse_unsigned_word(std::string_view word) {
    if (word.empty() || word.size() > 18) return util::parse_u64(word);
    std::uint64_t value = 0;
    for (const char c : word) {
        const auto digit = static_cast<unsigned>(c - '0');
        if (digit > 9) return util::parse_u64(word);
        value = value * 10 + digit;
    }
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
    std::optional<std::size_t> element, id, mol;
    std::optional<std::array<std::size_t, 3>> images;  // ix, iy, iz, kept only with wrapped coordinates
    bool scaled = false;
    bool unwrapped = false;  // all three coordinates unwrapped (xu, xsu, ...)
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
    cols.id = find_column(names, {"id"});
    cols.mol = find_column(names, {"mol"});
    cols.scaled = find_column(names, {"xs", "ys", "zs", "xsu", "ysu", "zsu"}).has_value();
    const auto is_unwrapped = [&](std::size_t c) { return names[c].ends_with('u'); };
    cols.unwrapped = is_unwrapped(cols.x) && is_unwrapped(cols.y) && is_unwrapped(cols.z);
    const auto ix = find_column(names, {"ix"}), iy = find_column(names, {"iy"}), iz = find_column(names, {"iz"});
    const bool any_unwrapped = is_unwrapped(cols.x) || is_unwrapped(cols.y) || is_unwrapped(cols.z);
    if (ix && iy && iz && !any_unwrapped) cols.images = std::array<std::size_t, 3>{*ix, *iy, *iz};
    cols.needed = std::max({cols.type, cols.x, cols.y, cols.z, cols.element.value_or(0), cols.id.value_or(0),
                            cols.mol.value_or(0)}) + 1;
    if (cols.images) cols.needed = std::max(cols.needed, std::max({*ix, *iy, *iz}) + 1);
    return cols;
}

// Where each atom id of the first frame goes: its position in ascending id order. Dense ids
// use a table; sparse ones a hash map.
class IdSlots {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    explicit IdSlots(const std::vector<std::uint64_t>& sorted_ids) {
        const std::uint64_t span = sorted_ids.back() - sorted_ids.front();
        min_ = sorted_ids.front();
        if (span / 4 < sorted_ids.size()) {
            table_.assign(span + 1, kNone);
            for (std::size_t k = 0; k < sorted_ids.size(); ++k) table_[sorted_ids[k] - min_] = static_cast<std::uint32_t>(k);
        } else {
            map_.reserve(sorted_ids.size());
            for (std::size_t k = 0; k < sorted_ids.size(); ++k) map_.emplace(sorted_ids[k], static_cast<std::uint32_t>(k));
        }
    }
    std::uint32_t find(std::uint64_t id) const {
        if (!table_.empty()) return id >= min_ && id - min_ < table_.size() ? table_[id - min_] : kNone;
        const auto it = map_.find(id);
        return it == map_.end() ? kNone : it->second;
    }

private:
    std::uint64_t min_ = 0;
    std::vector<std::uint32_t> table_;
    std::unordered_map<std::uint64_t, std::uint32_t> map_;
};

// The first kept frame's per-atom columns, in line order until put in id order.
struct FirstFrameColumns {
    std::vector<std::uint64_t> types, ids, molecules;
    std::vector<std::string> elements;
};

template <typename T>
void permute(std::vector<T>& values, const std::vector<std::size_t>& order) {
    if (values.empty()) return;
    std::vector<T> out;
    out.reserve(order.size());
    for (std::size_t k : order) out.push_back(std::move(values[k]));
    values = std::move(out);
}

class DumpReader {
public:
    DumpReader(const std::string& path, const FrameRange& range, const FrameStart& from)
        : reader_(path), range_(range), first_index_(from.index) {
        reader_.seek(from.offset);
    }

    Trajectory read(util::ProgressMeter* progress) {
        std::size_t index = first_index_;
        try {
            check_frame_start();
            while (!range_.past_end(index) && reader_.read_line(line_)) {
                if (!util::trim(line_).starts_with(kTimestepHeader)) continue;
                if (range_.contains(index)) {
                    read_frame(index);
                    util::check_interrupt();
                    if (progress) progress->advance();
                } else {
                    skip_frame(index);
                }
                ++index;
            }
        } catch (const Error& e) {
            util::rethrow_at_line(e, {reader_.path(), reader_.line_number(), line_});
        }
        if (!packer_) throw Error("No frames found in LAMMPS dump file");
        return std::move(*packer_).finish(atom_records());
    }

private:
    // A reader started at an offset stands on a frame's first line.
    void check_frame_start() {
        if (reader_.bytes_read() == 0) return;
        const std::uint64_t offset = reader_.bytes_read();
        const bool on_header = reader_.at_line_start() && reader_.read_line(line_) &&
                               util::trim(line_).starts_with(kTimestepHeader);
        if (!on_header) {
            throw Error(fmt::format("Byte offset {} is not the start of a frame (an \"{}\" line)", offset, kTimestepHeader));
        }
        reader_.seek(offset);
    }

    const std::string& next(std::size_t index, std::string_view what) {
        if (!reader_.read_line(line_)) {
            throw Error(fmt::format("File ends inside {} (expected {})", frame_name(index), what));
        }
        return line_;
    }

    // Passes over a frame's lines, converting only its atom count.
    void skip_frame(std::size_t index) {
        next(index, "the timestep");
        next(index, "the atom count header");
        const std::uint64_t n = util::parse_u64(util::trim(next(index, "the atom count")));
        for (int k = 0; k < 5; ++k) next(index, "the box and column headers");
        for (std::uint64_t k = 0; k < n; ++k) next(index, "an atom line");
    }

    void read_frame(std::size_t index) {
        util::parse_u64(util::trim(next(index, "the timestep")));
        next(index, "the atom count header");
        const std::uint64_t n = util::parse_u64(util::trim(next(index, "the atom count")));
        next(index, "the box header");
        Eigen::Vector3d origin;
        read_box(index, origin);
        split_words(next(index, "the column header"), words_);
        if (words_.size() < 2) {
            throw Error(fmt::format("Invalid column header at line {}: expected \"ITEM: ATOMS\" and column names",
                                    reader_.line_number()));
        }
        const Columns cols = find_columns(words_);
        const bool first = !packer_;
        if (first) {
            packer_.emplace(cols.images ? Continuity::image_flags
                                        : (cols.unwrapped ? Continuity::unwrapped : Continuity::wrapped));
            with_images_ = cols.images.has_value();
            by_id_ = cols.id.has_value();
        } else if (by_id_ && !cols.id) {
            throw Error(fmt::format("The {} has no id column, unlike the first frame", frame_name(index)));
        }
        read_atoms(index, n, cols, first);
        if (cols.scaled) {
            for (auto& p : frame_.positions) {
                const Eigen::Vector3d x = origin + frame_.cell * Eigen::Vector3d(p[0], p[1], p[2]);
                p = {x[0], x[1], x[2]};
            }
        }
        if (first && by_id_) sort_first_frame(index);
        packer_->add(index, frame_);
    }

    // The three box lines: bounds (the bounding box of a tilted cell) and tilts xy, xz, yz.
    void read_box(std::size_t index, Eigen::Vector3d& origin) {
        double lo[3], hi[3], tilt[3];
        for (int axis = 0; axis < 3; ++axis) {
            split_words(next(index, "a box line"), words_);
            if (words_.size() < 2) throw Error("Invalid box bounds");
            lo[axis] = box_number(words_[0]);
            hi[axis] = box_number(words_[1]);
            tilt[axis] = words_.size() >= 3 ? box_number(words_[2]) : 0.0;
            if (!(lo[axis] < hi[axis])) {
                throw Error(fmt::format("The {} box bounds {} {} give no positive length", "xyz"[axis], words_[0], words_[1]));
            }
        }
        const double xy = tilt[0], xz = tilt[1], yz = tilt[2];
        lo[0] -= std::min({0.0, xy, xz, xy + xz});
        hi[0] -= std::max({0.0, xy, xz, xy + xz});
        lo[1] -= std::min(0.0, yz);
        hi[1] -= std::max(0.0, yz);
        origin = Eigen::Vector3d(lo[0], lo[1], lo[2]);
        // Columns a = (lx, 0, 0), b = (xy, ly, 0), c = (xz, yz, lz).
        frame_.cell << hi[0] - lo[0], xy, xz, 0.0, hi[1] - lo[1], yz, 0.0, 0.0, hi[2] - lo[2];
        if (const std::string fault = cell_fault(frame_.cell); !fault.empty()) {
            throw Error(fmt::format("The box of the {} is not usable: {}", frame_name(index), fault));
        }
    }

    void read_atoms(std::size_t index, std::uint64_t n, const Columns& cols, bool first) {
        const auto reserve = static_cast<std::size_t>(std::min(n, kMaxReserve));
        if (first) {
            frame_.positions.clear();
            frame_.positions.reserve(reserve);
            if (with_images_) frame_.images.reserve(reserve);
        } else if (by_id_) {
            // Every id must land on its own slot of the first frame's set.
            if (n != slot_stamp_.size()) {
                throw Error(atom_count_message(index, n, slot_stamp_.size()));
            }
            ++stamp_;
        } else {
            frame_.positions.clear();
            frame_.images.clear();
        }
        for (std::uint64_t k = 0; k < n; ++k) {
            if (!reader_.read_line(line_)) {
                throw Error(fmt::format("File ends inside {} (expected atom line {} of {})", frame_name(index), k + 1, n));
            }
            split_words(line_, words_);
            if (words_.size() < cols.needed) {
                throw Error(fmt::format("Too few columns in atom line {} (found {}, need {})", reader_.line_number(),
                                        words_.size(), cols.needed));
            }
            const std::uint64_t type = parse_unsigned_word(words_[cols.type]);
            const std::array<double, 3> position{parse_coordinate(words_[cols.x]), parse_coordinate(words_[cols.y]),
                                                 parse_coordinate(words_[cols.z])};
            std::array<std::int32_t, 3> image{};
            if (with_images_) {
                if (!cols.images) throw Error(fmt::format("The {} has no image flags, unlike the first frame", frame_name(index)));
                for (int c = 0; c < 3; ++c) image[c] = util::parse_i32(words_[(*cols.images)[c]]);
            }
            if (first || !by_id_) {
                frame_.positions.push_back(position);
                if (with_images_) frame_.images.push_back(image);
                if (first) record_first(cols, type);
                continue;
            }
            const std::uint64_t id = parse_unsigned_word(words_[*cols.id]);
            const std::uint32_t slot = slots_->find(id);
            if (slot == IdSlots::kNone) {
                throw Error(fmt::format("The {} holds atom id {}, which the first frame does not hold", frame_name(index), id));
            }
            if (slot_stamp_[slot] == stamp_) throw Error(fmt::format("The {} lists atom id {} twice", frame_name(index), id));
            slot_stamp_[slot] = stamp_;
            frame_.positions[slot] = position;
            if (with_images_) frame_.images[slot] = image;
        }
    }

    void record_first(const Columns& cols, std::uint64_t type) {
        first_.types.push_back(type);
        if (cols.element) first_.elements.emplace_back(words_[*cols.element]);
        if (cols.id) first_.ids.push_back(parse_unsigned_word(words_[*cols.id]));
        if (cols.mol) first_.molecules.push_back(parse_unsigned_word(words_[*cols.mol]));
    }

    // Puts the first frame in ascending id order and prepares the slots of later frames.
    void sort_first_frame(std::size_t index) {
        const std::vector<std::uint64_t>& ids = first_.ids;
        std::vector<std::size_t> order(ids.size());
        std::iota(order.begin(), order.end(), 0);
        if (!std::is_sorted(ids.begin(), ids.end())) {
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
            permute(frame_.positions, order);
            permute(frame_.images, order);
            permute(first_.types, order);
            permute(first_.elements, order);
            permute(first_.molecules, order);
            permute(first_.ids, order);
        }
        for (std::size_t k = 1; k < ids.size(); ++k) {
            if (ids[k] == ids[k - 1]) throw Error(fmt::format("The {} lists atom id {} twice", frame_name(index), ids[k]));
        }
        if (ids.empty()) return;
        slots_.emplace(ids);
        slot_stamp_.assign(ids.size(), 0);
    }

    std::vector<AtomInfo> atom_records() const {
        std::vector<AtomInfo> atoms(first_.types.size());
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            AtomInfo& info = atoms[i];
            info.element = first_.elements.empty() ? std::to_string(first_.types[i]) : first_.elements[i];
            info.res_name = "UNK";
            info.index = i;
            info.type_id = first_.types[i];
            info.molecule = first_.molecules.empty() ? 0 : first_.molecules[i];
            info.id = first_.ids.empty() ? 0 : first_.ids[i];
        }
        return atoms;
    }

    util::LineReader reader_;
    FrameRange range_;
    std::size_t first_index_ = 0;
    std::string line_;
    std::vector<std::string_view> words_;
    std::optional<TrajectoryPacker> packer_;
    TrajectoryFrame frame_;
    FirstFrameColumns first_;
    bool with_images_ = false, by_id_ = false;
    std::optional<IdSlots> slots_;
    std::vector<std::uint32_t> slot_stamp_;  // frame stamp of the last write into each slot
    std::uint32_t stamp_ = 0;
};

}  // namespace

Trajectory read_lammps_dump(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                            const FrameStart& from) {
    return DumpReader(path, range, from).read(progress);
}

}  // namespace zolt::io
