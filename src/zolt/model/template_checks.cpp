/*
 * Validates a molecule in two passes, atoms before bonds, and throws at the first problem found.
 * Within a bond the order of tests matters, because the duplicate test builds a key that is unique
 * only for indices already known to be in range.
 */
#include "zolt/model/template_checks.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"

namespace zolt {

void check_template(const MoleculeTemplate& molecule) {
    const std::size_t n = molecule.atoms.size();
    for (std::size_t a = 0; a < n; ++a) {
        const Atom& atom = molecule.atoms[a];
        if (atom.element != "R" && atomic_number_of(atom.element) == 0) {
            throw Error(fmt::format("Atom {} has the element \"{}\", which is not in the element table", a, atom.element));
        }
        if (!atom.position.allFinite()) {
            throw Error(fmt::format("Atom {} has a position that is not finite ({}, {}, {})", a, atom.position.x(),
                                    atom.position.y(), atom.position.z()));
        }
    }
    std::unordered_map<std::uint64_t, std::size_t> seen;  // atom pair -> bond
    seen.reserve(molecule.bonds.size());
    for (std::size_t k = 0; k < molecule.bonds.size(); ++k) {
        const Bond& b = molecule.bonds[k];
        if (b.i >= n || b.j >= n) {
            throw Error(fmt::format("Bond {} joins atoms {} and {}, but the molecule has {} atoms", k, b.i, b.j, n));
        }
        if (b.i == b.j) throw Error(fmt::format("Bond {} joins atom {} with itself", k, b.i));
        // Written as a negation so that a NaN order, for which both comparisons are false, is
        // refused too.
        if (!(b.order > 0.0 && b.order <= 3.0)) {
            throw Error(fmt::format("Bond {} has the order {}; orders are numbers above 0 and up to 3", k, b.order));
        }
        // Putting the smaller index first gives both directions one key: with 5 atoms, bonds 1-3
        // and 3-1 both become 1 * 5 + 3 = 8.
        const std::uint64_t key = std::min(b.i, b.j) * n + std::max(b.i, b.j);
        // emplace keeps an existing entry, so it->second is the earlier bond.
        if (const auto [it, fresh] = seen.emplace(key, k); !fresh) {
            throw Error(fmt::format("Bonds {} and {} both join atoms {} and {}", it->second, k, b.i, b.j));
        }
    }
}

}  // namespace zolt
