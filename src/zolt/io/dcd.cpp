/*
 * Reads DCD trajectories, in which every record is framed by a leading and a trailing length
 * marker. Constructing DcdFile parses the header and works out the marker width, the byte order
 * and the fixed size of a frame. read_dcd uses that size to jump to the selected frames and packs
 * them into a Trajectory; index_dcd lists frame offsets, by arithmetic when the file size is known
 * and by reading through the frames when it is not. DcdFile reads at the input's current offset,
 * so callers seek first or read frames in sequence.
 */
#include "zolt/io/dcd.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "zolt/io/binary_input.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/progress.hpp"

namespace zolt::io {
namespace {

constexpr std::uint32_t kHeaderBytes = 84;

// The header's facts a frame reader needs.
struct DcdLayout {
    bool swap = false;           // numbers in the other byte order
    std::size_t marker = 4;      // bytes of a record length marker
    std::uint64_t n_atoms = 0;
    bool has_cell = false;
    bool four_dims = false;
    std::uint64_t first_frame = 0;  // byte offset of frame 0
    std::uint64_t frame_bytes = 0;
};

class DcdFile {
public:
    explicit DcdFile(const std::string& path) : in_(path) { read_header(); }

    const DcdLayout& layout() const { return layout_; }
    BinaryInput& input() { return in_; }

    // One frame at the current offset; false at the end of the file.
    bool read_frame(std::size_t index, TrajectoryFrame& frame) {
        const std::string where = frame_name(index);
        double cell[6];
        if (layout_.has_cell) {
            // The file may end only here, before the first byte of a frame; this is how the caller
            // learns that no frame is left.
            if (!record_begin(sizeof cell, where)) return false;
            in_.read_required(cell, sizeof cell, where);
            record_end(sizeof cell, where);
            for (double& v : cell) v = number(v);
        }
        const std::size_t n = layout_.n_atoms;
        for (int axis = 0; axis < 3; ++axis) {
            if (!record_begin(4 * n, where)) {
                // Without a cell record the x record opens the frame, so an end here is a normal
                // one. In any other place the frame has already begun and is incomplete.
                if (axis == 0 && !layout_.has_cell) return false;
                in_.fail(fmt::format("the file ends inside {} (truncated)", where));
            }
            // Storage follows the bytes that arrived, whatever the header's atom count.
            in_.read_array(coordinates_, n, where);
            record_end(4 * n, where);
            frame.positions.resize(n);
            // The file stores all x, then all y, then all z, so each pass fills one component of
            // every position.
            for (std::size_t i = 0; i < n; ++i) frame.positions[i][axis] = number(coordinates_[i]);
        }
        // A fourth coordinate has no place in the frame; its record is passed over, but its
        // markers are still checked.
        if (layout_.four_dims) {
            if (!record_begin(4 * n, where)) in_.fail(fmt::format("the file ends inside {} (truncated)", where));
            in_.skip(4 * n, where);
            record_end(4 * n, where);
        }
        // A zero matrix stands for a frame without a cell.
        frame.cell = layout_.has_cell ? cell_matrix(cell) : Eigen::Matrix3d::Zero();
        return true;
    }

private:
    template <typename T>
    T number(T value) const {
        // Swapping works on the bit pattern through an unsigned integer of the same width, so
        // floats and doubles are never converted by value.
        if (!layout_.swap) return value;
        if constexpr (sizeof(T) == 4) return std::bit_cast<T>(swap_bytes(std::bit_cast<std::uint32_t>(value)));
        else return std::bit_cast<T>(swap_bytes(std::bit_cast<std::uint64_t>(value)));
    }

    std::uint64_t marker_value(const unsigned char* bytes) const {
        if (layout_.marker == 4) {
            std::uint32_t v;
            std::memcpy(&v, bytes, 4);
            return layout_.swap ? swap_bytes(v) : v;
        }
        std::uint64_t v;
        std::memcpy(&v, bytes, 8);
        return layout_.swap ? swap_bytes(v) : v;
    }

    // The leading marker of a record of `size` bytes; false at the end of the file.
    bool record_begin(std::uint64_t size, const std::string& where) {
        // Large enough for both marker widths; only layout_.marker bytes are filled.
        unsigned char bytes[8];
        if (!in_.read(bytes, layout_.marker, where)) return false;
        check_marker(marker_value(bytes), size, where);
        return true;
    }
    void record_end(std::uint64_t size, const std::string& where) {
        unsigned char bytes[8];
        // The trailing marker must repeat the size. Checking it catches a wrong layout at the
        // first record that does not fit.
        in_.read_required(bytes, layout_.marker, where);
        check_marker(marker_value(bytes), size, where);
    }
    void check_marker(std::uint64_t found, std::uint64_t size, const std::string& where) const {
        if (found != size) {
            in_.fail(fmt::format("{}: a record marker announces {} bytes where {} are expected (corrupt file)", where,
                                 found, size));
        }
    }

    void read_header() {
        // The 84-byte header record opens the file: its marker is 4 bytes when "CORD" follows it,
        // else 8 bytes; either in this machine's byte order or the other.
        unsigned char first[8] = {};
        // read returns false only when the file has no bytes at all; 1 to 7 bytes make it throw a
        // truncation error instead.
        if (!in_.read(first, 8, "the header")) in_.fail("the file is empty");
        std::uint32_t v;
        std::uint64_t w;
        std::memcpy(&v, first, 4);
        std::memcpy(&w, first, 8);
        // With an 8-byte little-endian marker the first 4 bytes also read as 84, but zeros follow
        // them instead of "CORD". Both conditions are therefore needed to tell the widths apart.
        if ((v == kHeaderBytes || swap_bytes(v) == kHeaderBytes) && std::memcmp(first + 4, "CORD", 4) == 0) {
            layout_.swap = v != kHeaderBytes;
            // Of the 8 bytes read, the last 4 already belong to the header record, so the input
            // goes back to its start. In the 8-byte case the input already stands there.
            in_.seek(4);
        } else if (w == kHeaderBytes || swap_bytes(w) == kHeaderBytes) {
            layout_.marker = 8;
            layout_.swap = w != kHeaderBytes;
        } else {
            in_.fail("not a DCD file (no 84-byte header record)");
        }
        unsigned char header[kHeaderBytes];
        in_.read_required(header, kHeaderBytes, "the header");
        record_end(kHeaderBytes, "the header");
        // Needed for the 8-byte case, where only the marker has been tested so far.
        if (std::memcmp(header, "CORD", 4) != 0) in_.fail("not a DCD file (the header does not start with CORD)");
        std::int32_t control[20];
        // The 20 integers fill the 80 bytes after "CORD". They are swapped before any of them is
        // used.
        std::memcpy(control, header + 4, sizeof control);
        for (auto& c : control) c = number(c);
        const bool charmm = control[19] != 0;
        if (control[8] != 0) in_.fail(fmt::format("{} fixed atoms: DCD files with fixed atoms are not read", control[8]));
        // The cell and fourth-dimension flags count only when the last control integer is nonzero;
        // otherwise the frame holds just the three axis records.
        layout_.has_cell = charmm && control[10] != 0;
        layout_.four_dims = charmm && control[11] != 0;

        // Title: a count of 80-byte lines.
        unsigned char bytes[8];
        in_.read_required(bytes, layout_.marker, "the title");
        const std::uint64_t title = marker_value(bytes);
        std::int32_t lines = 0;
        // The record must at least hold the line count, and title - 4 below would wrap for a
        // smaller value.
        if (title < 4) in_.fail("the title record is too short (corrupt file)");
        in_.read_required(&lines, 4, "the title");
        // Two lines need 4 + 160 = 164 bytes. The title is then skipped unread, so this is the
        // only check on its content.
        if (title != 4 + 80 * static_cast<std::uint64_t>(number(lines))) in_.fail("the title record's size does not match its line count");
        in_.skip(title - 4, "the title");
        record_end(title, "the title");

        std::int32_t atoms = 0;
        if (!record_begin(4, "the atom count")) in_.fail("the file ends before the atom count (truncated)");
        in_.read_required(&atoms, 4, "the atom count");
        record_end(4, "the atom count");
        atoms = number(atoms);
        // Zero or negative counts are refused before the conversion to unsigned, which would turn
        // -1 into a huge number.
        if (atoms <= 0) in_.fail(fmt::format("the atom count is {}", atoms));
        layout_.n_atoms = static_cast<std::uint64_t>(atoms);
        layout_.first_frame = in_.offset();
        const std::uint64_t axis_record = 2 * layout_.marker + 4 * layout_.n_atoms;
        // With 4-byte markers, 10 atoms and a cell: 8 + 48 = 56 for the cell, 8 + 40 = 48 per
        // axis, so 56 + 3 * 48 = 200 bytes.
        layout_.frame_bytes = (layout_.has_cell ? 2 * layout_.marker + 48 : 0) + (layout_.four_dims ? 4 : 3) * axis_record;
        // An atom count the file cannot hold is refused before anything is allocated for it.
        if (in_.size() && *in_.size() > layout_.first_frame && *in_.size() - layout_.first_frame < layout_.frame_bytes) {
            in_.fail(fmt::format("the file ends inside {} (truncated, or a wrong atom count {})", frame_name(0),
                                 layout_.n_atoms));
        }
    }

    // Cell vectors (columns) from a, γ, b, β, α, c.
    static Eigen::Matrix3d cell_matrix(const double* v) {
        double angles[3] = {v[4], v[3], v[1]};  // α, β, γ
        // The angles may be stored as cosines or in degrees. Only when all three lie within -1 to
        // 1 are they taken as cosines: 0, 0, 0 becomes 90, 90, 90, while 90, 90, 120 stays as it
        // is.
        const bool cosines = std::abs(angles[0]) <= 1.0 && std::abs(angles[1]) <= 1.0 && std::abs(angles[2]) <= 1.0;
        if (cosines) {
            for (double& a : angles) a = std::acos(a) * 180.0 / M_PI;
        }
        return cell_from_parameters(v[0], v[2], v[5], angles[0], angles[1], angles[2]);
    }

    BinaryInput in_;
    DcdLayout layout_;
    // Kept between records and frames so that its storage is reused.
    std::vector<float> coordinates_;
};

}  // namespace

Trajectory read_dcd(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                    const FrameStart& from) {
    DcdFile file(path);
    const DcdLayout& layout = file.layout();
    TrajectoryPacker packer(Continuity::wrapped, layout.n_atoms);
    TrajectoryFrame frame;
    for (std::size_t index = from.index; !range.past_end(index); ++index) {
        // Frames have one size, so a frame's offset follows from its index.
        const std::uint64_t offset = layout.first_frame + index * layout.frame_bytes;
        if (!range.contains(index)) {
            // A skipped frame is not read, so the end must be found from the size. When the size
            // is unknown, the next selected frame finds it.
            if (layout.frame_bytes > 0 && file.input().size() && offset + layout.frame_bytes > *file.input().size()) break;
            continue;
        }
        // Earlier frames may have been skipped, so the position is set for every frame that is
        // read.
        file.input().seek(offset);
        if (!file.read_frame(index, frame)) break;
        packer.add(index, frame);
        util::check_interrupt();
        if (progress) progress->advance();
    }
    if (packer.frames() == 0) throw Error(fmt::format("{}: no frames found in the DCD file", path));
    std::vector<AtomInfo> atoms(layout.n_atoms);
    // No atom names are taken from the file, so every atom gets the same placeholder labels and
    // its zero-based index.
    for (std::size_t i = 0; i < atoms.size(); ++i) atoms[i] = AtomInfo{"X", "UNK", i, 0};
    return std::move(packer).finish(std::move(atoms));
}

std::vector<FrameLocation> index_dcd(const std::string& path) {
    DcdFile file(path);
    const DcdLayout& layout = file.layout();
    std::vector<FrameLocation> frames;
    if (const auto size = file.input().size()) {
        // The header was read up to first_frame, so the size is at least that and the subtraction
        // cannot wrap.
        const std::uint64_t body = *size - layout.first_frame;
        // The quotient is the number of whole frames and so the index of the incomplete one: 500
        // bytes in frames of 200 fail in frame 2.
        if (body % layout.frame_bytes != 0) {
            file.input().fail(fmt::format("the file ends inside {} (truncated)", frame_name(body / layout.frame_bytes)));
        }
        for (std::uint64_t k = 0; k < body / layout.frame_bytes; ++k) {
            frames.push_back({layout.first_frame + k * layout.frame_bytes, layout.n_atoms});
        }
        return frames;
    }
    TrajectoryFrame frame;
    // Frames are read in sequence from the end of the header, where the constructor left the
    // input. Their contents are dropped; reading serves to find the end and checks the markers on
    // the way.
    for (std::size_t k = 0; file.read_frame(k, frame); ++k) {
        frames.push_back({layout.first_frame + k * layout.frame_bytes, layout.n_atoms});
    }
    return frames;
}

}  // namespace zolt::io
