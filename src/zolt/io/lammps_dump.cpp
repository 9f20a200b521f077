#include "zolt/io/lammps_dump.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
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

constexpr std::size_t kAllWords = ~std::size_t{0};

bool is_ascii_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Appends the words of `text` split at Unicode whitespace, up to `limit` words in `words`.
void split_unicode_words(std::string_view text, std::vector<std::string_view>& words, std::size_t limit) {
    std::size_t pos = 0, start = std::string_view::npos;
    while (pos < text.size() && words.size() < limit) {
        const std::size_t here = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        bool space;
        if (byte < 0x80) {
            space = is_ascii_space(byte);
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
    if (start != std::string_view::npos && words.size() < limit) words.push_back(text.substr(start));
}

// Splits at Unicode whitespace into `words`, reusing its storage, and stops after `limit`
// words (the rest of the line is not looked at). Atom lines are the hot path: ASCII text is
// split by a byte loop, and the first byte of a multi-byte character hands the rest of the line,
// from the start of its word, to the code-point loop.
void split_words(std::string_view text, std::vector<std::string_view>& words, std::size_t limit = kAllWords) {
    words.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (words.size() < limit) {
        while (p != end && is_ascii_space(static_cast<unsigned char>(*p))) ++p;
        if (p == end) return;
        const char* const start = p;
        while (p != end && static_cast<unsigned char>(*p) < 0x80 && !is_ascii_space(static_cast<unsigned char>(*p))) ++p;
        if (p != end && static_cast<unsigned char>(*p) >= 0x80) {
            split_unicode_words(text.substr(static_cast<std::size_t>(start - text.data())), words, limit);
            return;
        }
        words.emplace_back(start, static_cast<std::size_t>(p - start));
    }
}

// A coordinate in the standard decimal grammar (optional sign, fraction, exponent, inf, nan).
// Plain decimals take the exact quick path; the rest goes through std::from_chars.
double parse_coordinate(std::string_view word) {
    if (double quick = 0.0; util::parse_exact_decimal(word, quick)) return quick;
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

// What an atom line holds, in the columns the reader uses.
struct AtomLine {
    std::uint64_t type = 0, id = 0, molecule = 0;
    std::array<double, 3> position{};
    std::array<std::int32_t, 3> image{};
    std::string_view element;  // a view into the line
};

// What each column of an atom line is read as, up to the last column used.
enum class ColumnRole : std::uint8_t { skip, type, id, molecule, element, x, y, z, ix, iy, iz };

bool is_word_end(const char* p, const char* end) { return p == end || is_ascii_space(static_cast<unsigned char>(*p)); }

// Plain digits (at most 18, so no overflow) at p; nullptr for anything else.
const char* plain_unsigned(const char* p, const char* end, std::uint64_t& value) {
    const char* const start = p;
    std::uint64_t v = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - start < 18) v = v * 10 + static_cast<unsigned>(*p++ - '0');
    if (p == start) return nullptr;
    value = v;
    return p;
}

// An image flag: an optional "-" and at most 9 digits; nullptr for anything else.
const char* plain_image(const char* p, const char* end, std::int32_t& value) {
    const bool negative = p != end && *p == '-';
    std::uint64_t v = 0;
    const char* const start = p + (negative ? 1 : 0);
    const char* const stop = plain_unsigned(start, std::min(end, start + 9), v);
    if (stop == nullptr) return nullptr;
    value = negative ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
    return stop;
}

// Reads the columns of an atom line in one pass over its bytes, from `p` up to `end` or the
// line's "\n", whichever comes first, and returns where the last column read ends. Returns
// nullptr when the line is not plain ASCII words that the quick parsers take (too few words, a
// sign before an integer, a float beyond the exact quick path, a byte outside ASCII, ...): the
// word-by-word path then reads it, with its messages; both give the same values.
const char* read_plain_atom_columns(const char* p, const char* const end, const std::vector<ColumnRole>& roles,
                                    AtomLine& out) {
    for (const ColumnRole role : roles) {
        while (p != end && *p != '\n' && is_ascii_space(static_cast<unsigned char>(*p))) ++p;
        if (p == end || *p == '\n') return nullptr;
        const char* stop = nullptr;
        switch (role) {
            case ColumnRole::x: stop = util::parse_exact_decimal_prefix(p, end, out.position[0]); break;
            case ColumnRole::y: stop = util::parse_exact_decimal_prefix(p, end, out.position[1]); break;
            case ColumnRole::z: stop = util::parse_exact_decimal_prefix(p, end, out.position[2]); break;
            case ColumnRole::type: stop = plain_unsigned(p, end, out.type); break;
            case ColumnRole::id: stop = plain_unsigned(p, end, out.id); break;
            case ColumnRole::molecule: stop = plain_unsigned(p, end, out.molecule); break;
            case ColumnRole::ix: stop = plain_image(p, end, out.image[0]); break;
            case ColumnRole::iy: stop = plain_image(p, end, out.image[1]); break;
            case ColumnRole::iz: stop = plain_image(p, end, out.image[2]); break;
            case ColumnRole::element:
            case ColumnRole::skip:
                stop = p;
                while (stop != end && static_cast<unsigned char>(*stop) < 0x80 && !is_ascii_space(static_cast<unsigned char>(*stop))) ++stop;
                if (role == ColumnRole::element) out.element = std::string_view(p, static_cast<std::size_t>(stop - p));
                break;
        }
        if (stop == nullptr || !is_word_end(stop, end)) return nullptr;
        p = stop;
    }
    return p;
}

// The length of the atom line at the start of `text`, "\n" included, when its columns read
// quickly and its "\n" lies within `text`; 0 otherwise.
std::size_t read_plain_atom_line_at(std::string_view text, const std::vector<ColumnRole>& roles, AtomLine& out) {
    const char* const end = text.data() + text.size();
    const char* const stop = read_plain_atom_columns(text.data(), end, roles, out);
    if (stop == nullptr) return 0;
    const char* newline = stop;
    if (newline == end || *newline != '\n') newline = static_cast<const char*>(std::memchr(stop, '\n', static_cast<std::size_t>(end - stop)));
    return newline == nullptr ? 0 : static_cast<std::size_t>(newline - text.data()) + 1;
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
            while (!range_.past_end(index) && read_line()) {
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
        const bool on_header = reader_.at_line_start() && read_line() &&
                               util::trim(line_).starts_with(kTimestepHeader);
        if (!on_header) {
            throw Error(fmt::format("Byte offset {} is not the start of a frame (an \"{}\" line)", offset, kTimestepHeader));
        }
        reader_.seek(offset);
    }

    // The next line into line_ (a view into the reader's buffer); false at the end of the file.
    bool read_line() {
        const std::optional<std::string_view> line = reader_.next_line();
        line_ = line.value_or(std::string_view{});
        return line.has_value();
    }

    std::string_view next(std::size_t index, std::string_view what) {
        if (!read_line()) {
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
        const std::uint64_t frame_begin = reader_.bytes_read() - line_.size();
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
        if (first) packer_->reserve(expected_frames(index, reader_.bytes_read() - frame_begin));
    }

    // The frames the range will keep, judged from the first frame's size in bytes and the bytes
    // the file has left (for a compressed file its compressed size, an underestimate); the
    // packer grows beyond it when more come.
    std::size_t expected_frames(std::size_t index, std::uint64_t frame_bytes) const {
        std::error_code error;
        const std::uint64_t size = std::filesystem::file_size(reader_.path(), error);
        const std::uint64_t left = !error && size > reader_.bytes_read() ? size - reader_.bytes_read() : 0;
        std::uint64_t frames = 1 + left / std::max<std::uint64_t>(frame_bytes, 1) / range_.step;
        if (range_.stop) frames = std::min<std::uint64_t>(frames, 1 + (*range_.stop - index - 1) / range_.step);
        return static_cast<std::size_t>(frames);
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
        const bool read_id = cols.id && (first || by_id_);
        const std::vector<ColumnRole> roles = column_roles(cols, read_id, first);
        const bool quick = !with_images_ || cols.images.has_value();
        AtomLine atom;
        for (std::uint64_t k = 0; k < n; ++k) {
            // Lines whose columns read quickly are read where they lie in the reader's buffer;
            // any other line (and one that the buffer holds only in part) goes through read_line.
            if (const std::size_t length = quick ? read_plain_atom_line_at(reader_.buffered(), roles, atom) : 0; length != 0) {
                line_ = reader_.take_line(length);
            } else {
                if (!read_line()) {
                    throw Error(fmt::format("File ends inside {} (expected atom line {} of {})", frame_name(index), k + 1, n));
                }
                const char* const end = line_.data() + line_.size();
                if (!quick || read_plain_atom_columns(line_.data(), end, roles, atom) == nullptr) {
                    read_atom_words(index, cols, read_id, first, atom);
                }
            }
            if (first || !by_id_) {
                frame_.positions.push_back(atom.position);
                if (with_images_) frame_.images.push_back(atom.image);
                if (first) record_first(cols, atom);
                continue;
            }
            const std::uint32_t slot = slots_->find(atom.id);
            if (slot == IdSlots::kNone) {
                throw Error(fmt::format("The {} holds atom id {}, which the first frame does not hold", frame_name(index), atom.id));
            }
            if (slot_stamp_[slot] == stamp_) throw Error(fmt::format("The {} lists atom id {} twice", frame_name(index), atom.id));
            slot_stamp_[slot] = stamp_;
            frame_.positions[slot] = atom.position;
            if (with_images_) frame_.images[slot] = atom.image;
        }
    }

    // The role of each column up to the last one read: ids when `read_id`, molecules and
    // elements in the first frame, image flags when the trajectory keeps them.
    std::vector<ColumnRole> column_roles(const Columns& cols, bool read_id, bool first) const {
        std::vector<ColumnRole> roles(cols.needed, ColumnRole::skip);
        roles[cols.type] = ColumnRole::type;
        roles[cols.x] = ColumnRole::x;
        roles[cols.y] = ColumnRole::y;
        roles[cols.z] = ColumnRole::z;
        if (read_id) roles[*cols.id] = ColumnRole::id;
        if (first && cols.mol) roles[*cols.mol] = ColumnRole::molecule;
        if (first && cols.element) roles[*cols.element] = ColumnRole::element;
        if (with_images_ && cols.images) {
            roles[(*cols.images)[0]] = ColumnRole::ix;
            roles[(*cols.images)[1]] = ColumnRole::iy;
            roles[(*cols.images)[2]] = ColumnRole::iz;
        }
        return roles;
    }

    // The atom line word by word, with the messages of each column's parser.
    void read_atom_words(std::size_t index, const Columns& cols, bool read_id, bool first, AtomLine& atom) {
        split_words(line_, words_, cols.needed);
        if (words_.size() < cols.needed) {
            throw Error(fmt::format("Too few columns in atom line {} (found {}, need {})", reader_.line_number(),
                                    words_.size(), cols.needed));
        }
        atom.type = parse_unsigned_word(words_[cols.type]);
        atom.position = {parse_coordinate(words_[cols.x]), parse_coordinate(words_[cols.y]), parse_coordinate(words_[cols.z])};
        if (with_images_) {
            if (!cols.images) throw Error(fmt::format("The {} has no image flags, unlike the first frame", frame_name(index)));
            for (int c = 0; c < 3; ++c) atom.image[c] = util::parse_i32(words_[(*cols.images)[c]]);
        }
        if (first && cols.element) atom.element = words_[*cols.element];
        if (read_id) atom.id = parse_unsigned_word(words_[*cols.id]);
        if (first && cols.mol) atom.molecule = parse_unsigned_word(words_[*cols.mol]);
    }

    void record_first(const Columns& cols, const AtomLine& atom) {
        first_.types.push_back(atom.type);
        if (cols.element) first_.elements.emplace_back(atom.element);
        if (cols.id) first_.ids.push_back(atom.id);
        if (cols.mol) first_.molecules.push_back(atom.molecule);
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
    std::string_view line_;  // the line last read, for messages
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
