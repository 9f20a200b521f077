/*
 * Reads and indexes XTC and TRR trajectories through one pair of templates, read_frames and
 * index_frames. Each works on a source class whose next() either fills a frame or, given null,
 * moves past it. A source keeps its file position and the expected atom count between calls, so
 * frames are taken strictly in sequence from wherever seek() put it. Each successful next() must
 * leave the position at the start of the following frame, because that is where the next magic
 * number is read and where the index takes its offset.
 */
#include "zolt/io/gromacs_binary.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "zolt/io/binary_input.hpp"
#include "zolt/io/xtc_coordinates.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/progress.hpp"

namespace zolt::io {
namespace {

constexpr std::int32_t kXtcMagic = 1995;
constexpr std::int32_t kTrrMagic = 1993;
constexpr double kAngstromPerNm = 10.0;
// Frames of up to this many atoms store plain floats in XTC.
constexpr std::int32_t kXtcUncompressedAtoms = 9;

// What every frame source shares: the file, the atom count of the first frame, and checks.
class FrameSource {
public:
    explicit FrameSource(const std::string& path) : in_(path) {}
    void seek(std::uint64_t offset) { in_.seek(offset); }
    std::uint64_t offset() const { return in_.offset(); }
    // Zero until a frame header has been read.
    std::size_t n_atoms() const { return n_atoms_.value_or(0); }

protected:
    // The frame's atom count, checked against the first frame's.
    std::size_t atom_count(std::int32_t n, const std::string& where) {
        if (n <= 0) in_.fail(fmt::format("{}: the atom count is {} (corrupt frame)", where, n));
        // The reference is the first frame this source meets, which after a seek is the one at
        // that offset; frames passed over are checked too.
        if (n_atoms_ && *n_atoms_ != static_cast<std::size_t>(n)) {
            in_.fail(fmt::format("{} holds {} atoms, but the first frame holds {}", where, n, *n_atoms_));
        }
        n_atoms_ = static_cast<std::size_t>(n);
        return *n_atoms_;
    }
    // The magic number opening a frame; false at the end of the file.
    bool magic(std::int32_t expected, const std::string& where, const char* format) {
        unsigned char b[4];
        if (!in_.read(b, 4, where)) return false;
        const auto found = static_cast<std::int32_t>(big_endian_u32(b));
        if (found != expected) {
            in_.fail(fmt::format("{}: magic number {} where {} expected (not an {} file, or corrupt)", where, found,
                                 expected, format));
        }
        return true;
    }
    BinaryInput in_;
    std::optional<std::size_t> n_atoms_;
};

// GROMACS box rows (nm) as cell columns (Å).
Eigen::Matrix3d cell_of_box(const double box[9]) {
    // Box vectors are rows in the file and columns in the cell: box[3], the x component of the
    // second vector, goes to cell(0, 1), and 3 nm becomes 30 Å.
    Eigen::Matrix3d cell;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) cell(c, row) = kAngstromPerNm * box[3 * row + c];
    return cell;
}

// XTC frames: fixed header fields, then plain floats for small systems or one compressed block of
// integers. Fields are read in file order, so even unused ones must be consumed.
class XtcSource : public FrameSource {
public:
    using FrameSource::FrameSource;
    static constexpr const char* kFormat = "XTC";

    // Reads the next frame into `frame` (or passes over it when null); false at the end.
    bool next(std::size_t index, TrajectoryFrame* frame) {
        const std::string where = frame_name(index);
        if (!magic(kXtcMagic, where, kFormat)) return false;
        const std::size_t n = atom_count(read_xdr_i32(in_, where), where);
        read_xdr_i32(in_, where);  // step
        read_xdr_f32(in_, where);  // time
        double box[9];
        for (double& b : box) b = read_xdr_f32(in_, where);
        if (static_cast<std::size_t>(read_xdr_i32(in_, where)) != n) in_.fail(fmt::format("{}: the two atom counts differ (corrupt frame)", where));
        // Small frames have no precision or compressed block. Their floats are read even when
        // `frame` is null, since that is what advances the file to the next frame.
        if (n <= static_cast<std::size_t>(kXtcUncompressedAtoms)) {
            if (frame) frame->positions.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) {
                    const double v = read_xdr_f32(in_, where);
                    if (frame) frame->positions[i][c] = kAngstromPerNm * v;
                }
            if (frame) frame->cell = cell_of_box(box);
            return true;
        }
        const float precision = read_xdr_f32(in_, where);
        XtcBlock block;
        for (auto& v : block.minint) v = read_xdr_i32(in_, where);
        for (auto& v : block.maxint) v = read_xdr_i32(in_, where);
        block.smallidx = read_xdr_i32(in_, where);
        const auto n_bytes = static_cast<std::uint32_t>(read_xdr_i32(in_, where));
        // Every atom takes at least one bit of the block; more atoms mean a corrupt count.
        if (n > 8 * std::uint64_t{n_bytes}) {
            in_.fail(fmt::format("{}: {} atoms cannot fit {} compressed bytes (corrupt frame)", where, n, n_bytes));
        }
        // XDR pads opaque data to a multiple of four, so 13 bytes occupy 16 in the file. The sum
        // is done in 64 bits so that a count near the 32-bit limit cannot wrap.
        const std::uint64_t padded = (std::uint64_t{n_bytes} + 3) / 4 * 4;
        // Passing over a frame ends before the precision check and the decoding, so an index can
        // list a frame that a later read refuses.
        if (!frame) {
            in_.skip(padded, where);
            return true;
        }
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (!(precision > 0.0f) || !std::isfinite(precision)) {
            in_.fail(fmt::format("{}: the precision is {} (corrupt frame)", where, precision));
        }
        // The atoms' storage is sized once the bytes that must hold them have arrived.
        in_.read_array(bytes_, padded, where);
        // The block points into bytes_, which must not be resized until decoding is done. Its
        // length leaves out the padding.
        block.bytes = bytes_.data();
        block.n_bytes = n_bytes;
        try {
            decode_xtc_coordinates(block, n, ints_);
        } catch (const Error& e) {
            // Adds the frame's name to the decoder's message before reporting it through the file.
            in_.fail(fmt::format("{}: {}", where, e.what()));
        }
        frame->cell = cell_of_box(box);
        frame->positions.resize(n);
        // The stored integers are nm times the precision: with precision 1000 the scale is 0.01,
        // and 1234 becomes 12.34 Å.
        const double scale = kAngstromPerNm / static_cast<double>(precision);
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) frame->positions[i][c] = scale * ints_[3 * i + c];
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
    std::vector<std::int32_t> ints_;
};

// TRR frames: a header listing the size of each block, then the blocks in a fixed order. A block
// that is not wanted is skipped by its listed size, so the sizes must be right for the next frame
// to be found.
class TrrSource : public FrameSource {
public:
    using FrameSource::FrameSource;
    static constexpr const char* kFormat = "TRR";

    // Reads the next frame holding coordinates into `frame` (or passes over it when null),
    // passing over frames without coordinates; false at the end. Blocks are read whole.
    bool next(std::size_t index, TrajectoryFrame* frame) {
        for (;;) {
            const std::string where = frame_name(index);
            if (!magic(kTrrMagic, where, kFormat)) return false;
            read_xdr_i32(in_, where);  // version string length + 1
            const std::int32_t text = read_xdr_i32(in_, where);
            if (text < 0 || text > 128) in_.fail(fmt::format("{}: a version string of {} bytes (corrupt frame)", where, text));
            // The string is padded to a multiple of four: 13 bytes take up 16.
            in_.skip((static_cast<std::uint64_t>(text) + 3) / 4 * 4, where);
            unsigned char header[13 * 4];
            in_.read_required(header, sizeof header, where);
            std::int32_t sizes[13];  // ir, e, box, vir, pres, top, sym, x, v, f, natoms, step, nre
            for (int k = 0; k < 13; ++k) sizes[k] = static_cast<std::int32_t>(big_endian_u32(header + 4 * k));
            // The first ten entries are block sizes. They are added as unsigned 64-bit numbers
            // below, where a negative one would turn into an enormous skip.
            for (int k = 0; k < 10; ++k) {
                if (sizes[k] < 0) in_.fail(fmt::format("{}: a block size of {} (corrupt frame)", where, sizes[k]));
            }
            const std::size_t n = atom_count(sizes[10], where);
            const std::int32_t box_size = sizes[2], vir = sizes[3], pres = sizes[4], x = sizes[7];
            const std::int32_t v = sizes[8], f = sizes[9];
            // Single or double precision, from a block's bytes per number.
            const std::uint64_t real = box_size ? box_size / 9 : x ? x / (3 * n) : v ? v / (3 * n) : f ? f / (3 * n) : 4;
            // A 36-byte box gives 36 / 9 = 4 and a 72-byte one gives 8; without a box, 1200 bytes
            // of x for 100 atoms give 1200 / 300 = 4. The division drops remainders, so the box
            // and x sizes are compared exactly further down. atom_count has already ruled out n =
            // 0.
            if (real != 4 && real != 8) in_.fail(fmt::format("{}: blocks of {} bytes per number (corrupt frame)", where, real));
            in_.skip(2 * real + sizes[0] + sizes[1], where);  // t, lambda, ir, e
            // Stays all zero when the frame has no box, and so does the cell made from it.
            double box[9] = {};
            if (box_size) {
                if (static_cast<std::uint64_t>(box_size) != 9 * real) in_.fail(fmt::format("{}: a box of {} bytes (corrupt frame)", where, box_size));
                // The box is copied out of numbers_ at once, because the coordinates are read into
                // the same buffer.
                in_.read_array(numbers_, 9 * real, where);
                for (int k = 0; k < 9; ++k) box[k] = number(k, real);
            }
            in_.skip(static_cast<std::uint64_t>(vir) + pres + sizes[5] + sizes[6], where);
            // A frame without coordinates does not use up an index: the loop goes on with the same
            // one, so frame numbers count just the frames that have coordinates.
            if (x == 0) {
                in_.skip(static_cast<std::uint64_t>(v) + f, where);
                continue;
            }
            if (static_cast<std::uint64_t>(x) != 3 * n * real) in_.fail(fmt::format("{}: coordinates of {} bytes for {} atoms (corrupt frame)", where, x, n));
            if (frame) {
                in_.read_array(numbers_, static_cast<std::uint64_t>(x), where);
                frame->cell = cell_of_box(box);
                frame->positions.resize(n);
                for (std::size_t i = 0; i < n; ++i)
                    for (int c = 0; c < 3; ++c) frame->positions[i][c] = kAngstromPerNm * number(3 * i + c, real);
            } else {
                in_.skip(static_cast<std::uint64_t>(x), where);
            }
            // Velocities and forces are not used, but must be passed over to reach the next
            // frame's magic number.
            in_.skip(static_cast<std::uint64_t>(v) + f, where);
            return true;
        }
    }

private:
    // Number k of the block last read, in XDR floats or doubles.
    double number(std::size_t k, std::uint64_t real) const {
        // The caller must have read at least (k + 1) * real bytes into numbers_; the size checks
        // in next() ensure this.
        return real == 4 ? double{big_endian_f32(&numbers_[4 * k])} : big_endian_f64(&numbers_[8 * k]);
    }

    std::vector<unsigned char> numbers_;
};

// Packs the frames that `range` keeps into a trajectory. `from` must pair an offset with the index
// of the frame found there: numbering continues from from.index, so the range and the stored
// indices refer to the whole file even when reading starts in the middle.
template <typename Source>
Trajectory read_frames(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                       const FrameStart& from) {
    Source source(path);
    source.seek(from.offset);
    std::optional<TrajectoryPacker> packer;
    TrajectoryFrame frame;
    // Stops once the range is behind, leaving the rest of the file unread.
    for (std::size_t index = from.index; !range.past_end(index); ++index) {
        const bool keep = range.contains(index);
        if (!source.next(index, keep ? &frame : nullptr)) break;
        if (!keep) continue;
        // Created at the first kept frame, when the atom count is known; an empty packer after the
        // loop therefore means that no frame was kept.
        if (!packer) packer.emplace(Continuity::wrapped, frame.positions.size());
        packer->add(index, frame);
        util::check_interrupt();
        if (progress) progress->advance();
    }
    if (!packer) throw Error(fmt::format("{}: no frames found in the {} file", path, Source::kFormat));
    std::vector<AtomInfo> atoms(source.n_atoms());
    for (std::size_t i = 0; i < atoms.size(); ++i) atoms[i] = AtomInfo{"X", "UNK", i, 0};
    return std::move(*packer).finish(std::move(atoms));
}

// Lists the frames by passing over each with a null frame, so no XTC block is decompressed.
template <typename Source>
std::vector<FrameLocation> index_frames(const std::string& path) {
    Source source(path);
    std::vector<FrameLocation> frames;
    // The start is noted before next() runs. If next() first passes over TRR frames without
    // coordinates, the offset is that of the first of them, and a reader starting there passes
    // over them again and arrives at the same frame.
    for (std::uint64_t start = source.offset(); source.next(frames.size(), nullptr); start = source.offset()) {
        frames.push_back({start, source.n_atoms()});
    }
    return frames;
}

}  // namespace

Trajectory read_xtc(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                    const FrameStart& from) {
    return read_frames<XtcSource>(path, range, progress, from);
}

Trajectory read_trr(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                    const FrameStart& from) {
    return read_frames<TrrSource>(path, range, progress, from);
}

std::vector<FrameLocation> index_xtc(const std::string& path) { return index_frames<XtcSource>(path); }
std::vector<FrameLocation> index_trr(const std::string& path) { return index_frames<TrrSource>(path); }

}  // namespace zolt::io
