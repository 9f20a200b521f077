/*
 * Builds the whole PDB text in one string from a private copy of the system. The copy's positions
 * are made whole first, then turned by the same frame that gives the CRYST1 numbers, so cell and
 * coordinates agree. Atom serials are list index plus one in both the HETATM and the CONECT
 * records, which is what ties the bonds to their atoms.
 */
#include "zolt/io/pdb_writer.hpp"

#include <iterator>

#include <fmt/format.h>

#include "zolt/io/fixed_width_text.hpp"
#include "zolt/io/residue_names.hpp"
#include "zolt/model/cell_frame.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {

std::string write_pdb(const System& system) {
    const std::size_t n = system.atoms.size();
    if (n > kMaxPdbAtoms) {
        throw Error(fmt::format("PDB holds at most 99,999 atoms and this cell has {}; write .gro or .data instead", n));
    }
    // unwrap changes positions in place, so it works on a copy and the caller's system stays as it
    // was.
    System whole = system;
    unwrap(whole);
    const CellFrame frame = CellFrame::of(system.cell);
    const CellParameters p = cell_parameters(frame.matrix);
    const std::vector<std::uint64_t> residue = molecule_ids(whole);
    const ResidueNameColumn residue_names(system, kPdbResidueWidth, true, "PDB");

    std::string text;
    auto out = std::back_inserter(text);
    fmt::format_to(out, "CRYST1{:>9.3f}{:>9.3f}{:>9.3f}{:>7.2f}{:>7.2f}{:>7.2f} P 1           1\n", p.a, p.b, p.c,
                   p.alpha, p.beta, p.gamma);
    for (std::size_t a = 0; a < n; ++a) {
        const Atom& atom = whole.atoms[a];
        const std::string element = util::ascii_upper(fixed_width_name(atom.element, 2, "Element"));
        // One-letter elements start in the second column of the atom name, two-letter ones in the first.
        const std::string name = element.size() == 1 ? " " + element : element;
        const Eigen::Vector3d r = frame.transform * atom.position;
        // The residue number wraps to stay within four columns: 9999 is followed by 0.
        fmt::format_to(out, "HETATM{:>5} {:<4} {:>3} A{:>4}    {}{}{}  1.00  0.00          {:>2}\n", a + 1, name,
                       residue_names.of(atom), residue[a] % 10000, fixed_width_coordinate(r.x(), 8, "PDB"),
                       fixed_width_coordinate(r.y(), 8, "PDB"), fixed_width_coordinate(r.z(), 8, "PDB"), element);
    }
    // Every bond is listed from both of its atoms, at most four partners to a record.
    const auto partners = bond_partners(whole.bonds, n);
    for (std::size_t a = 0; a < n; ++a) {
        // An atom with six partners gets two records, of four and then two; an atom without
        // partners gets none.
        for (std::size_t first = 0; first < partners[a].size(); first += 4) {
            fmt::format_to(out, "CONECT{:>5}", a + 1);
            for (std::size_t k = first; k < std::min(first + 4, partners[a].size()); ++k) {
                fmt::format_to(out, "{:>5}", partners[a][k] + 1);
            }
            text += '\n';
        }
    }
    text += "END\n";
    return text;
}

}  // namespace zolt::io
