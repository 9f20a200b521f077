#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/dcd.hpp"
#include "zolt/io/frame_index.hpp"
#include "zolt/io/gromacs_binary.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {
namespace {

// Frames read from their offsets are checked against the same frames read from the top.
constexpr std::size_t kFramesChecked = 4;

using Reader = Trajectory (*)(const std::string&, const FrameRange&, util::ProgressMeter*, const io::FrameStart&);
using Indexer = std::vector<io::FrameLocation> (*)(const std::string&);

// Every format with a frame index: its indexer and its reader.
struct IndexedFormat {
    Indexer index;
    Reader read;
};
const IndexedFormat kFormats[] = {
    {io::index_lammps_dump, io::read_lammps_dump}, {io::index_gro_trajectory, io::read_gro_trajectory},
    {io::index_dcd, io::read_dcd},                 {io::index_xtc, io::read_xtc},
    {io::index_trr, io::read_trr},
};

// Bitwise equality: binary formats may hold NaN, which the readers pass on as it is.
template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void require(bool ok, std::size_t frame, const char* what) {
    if (!ok) throw std::logic_error(fmt::format("frame {} read from its offset differs: {}", frame, what));
}

// Frame k of the file read from its indexed offset and read from the top must give the same
// trajectory, or both be refused.
void compare_from_offsets(const std::string& path, const std::vector<io::FrameLocation>& index, Reader read) {
    for (std::size_t k = 0; k < index.size() && k < kFramesChecked; ++k) {
        const FrameRange one = FrameRange::make(k, k + 1, 1);
        std::optional<Trajectory> from_top, from_offset;
        try {
            from_top = read(path, one, nullptr, {});
        } catch (const Error&) {
        }
        try {
            from_offset = read(path, one, nullptr, {index[k].offset, k});
        } catch (const Error&) {
        }
        require(from_top.has_value() == from_offset.has_value(), k, "one read is refused, the other is not");
        if (!from_top) continue;
        require(from_top->n_atoms == from_offset->n_atoms && from_top->frame_index == from_offset->frame_index, k, "shape");
        // The same bytes give the same numbers, bit for bit.
        require(same_bits(from_top->positions, from_offset->positions) && same_bits(from_top->cells, from_offset->cells),
                k, "numbers");
        require(same_bits(from_top->images, from_offset->images), k, "image flags");
    }
}

}  // namespace

// The input in every format with a frame index (LAMMPS dump, .gro, DCD, XTC, TRR): its frame
// index, then each indexed frame read from its offset as a worker of a partial analysis would,
// against the same frame read whole.
int fuzz_frame_index(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    for (const IndexedFormat& format : kFormats) {
        try {
            compare_from_offsets(file.path(), format.index(file.path()), format.read);
        } catch (const Error&) {
        }
    }
    return 0;
}

}  // namespace zolt::fuzz
