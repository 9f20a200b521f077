/*
 * Turns a system into .gro text by working on a copy: molecules are made whole, positions are
 * rotated into the cell's standard orientation and scaled to nm, and the box line follows the
 * atoms. The rotation and the box come from one CellFrame, so the positions and the cell vectors
 * stay consistent with each other.
 */
#include "zolt/io/gro_writer.hpp"

#include <iterator>

#include <fmt/format.h>

#include "zolt/io/fixed_width_text.hpp"
#include "zolt/model/cell_frame.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/model/wrap_unwrap.hpp"

namespace zolt::io {

std::string write_gro(const System& system) {
    return write_gro(system, ResidueNameColumn(system, kGroResidueWidth, false, ".gro"));
}

std::string write_gro(const System& system, const ResidueNameColumn& residue_names) {
    // unwrap changes its argument, so it gets a copy and the caller's system stays as it was.
    System whole = system;
    unwrap(whole);
    const CellFrame frame = CellFrame::of(system.cell);
    const std::vector<std::uint64_t> residue = molecule_ids(whole);
    constexpr double kNmPerAngstrom = 0.1;

    std::string text = "Cell written by zolt\n";
    auto out = std::back_inserter(text);
    fmt::format_to(out, "{:>5}\n", whole.atoms.size());
    for (std::size_t a = 0; a < whole.atoms.size(); ++a) {
        const Atom& atom = whole.atoms[a];
        const Eigen::Vector3d r = kNmPerAngstrom * (frame.transform * atom.position);
        // The numbers wrap to stay within five columns: the atom at index 99999 is written as 0,
        // the next one as 1.
        fmt::format_to(out, "{:>5}{:<5}{:>5}{:>5}{}{}{}\n", residue[a] % 100000,
                       residue_names.of(atom),
                       fixed_width_name(atom.element, 5, "Element"), (a + 1) % 100000,
                       fixed_width_coordinate(r.x(), 8, ".gro"), fixed_width_coordinate(r.y(), 8, ".gro"),
                       fixed_width_coordinate(r.z(), 8, ".gro"));
    }
    const Eigen::Matrix3d box = kNmPerAngstrom * frame.matrix;
    fmt::format_to(out, "{:>10.5f}{:>10.5f}{:>10.5f}", box(0, 0), box(1, 1), box(2, 2));
    // Three lengths describe a rectangular cell completely; a tilted one also needs the
    // off-diagonal components, after the diagonal.
    if (!frame.orthogonal()) {
        // v1(y) v1(z) v2(x) v2(z) v3(x) v3(y); v1(y), v1(z) and v2(z) are zero in this orientation.
        fmt::format_to(out, "{:>10.5f}{:>10.5f}{:>10.5f}{:>10.5f}{:>10.5f}{:>10.5f}", 0.0, 0.0, box(0, 1), 0.0,
                       box(0, 2), box(1, 2));
    }
    text += '\n';
    return text;
}

}  // namespace zolt::io
