/*
 * Appends one system to another by copying its atoms and bonds in behind the existing ones, then
 * enlarging the cell along one axis. The lists are filled first and cut back if that throws, so
 * the cell and its inverse change only once both lists are complete.
 */
#include "zolt/model/stack.hpp"

#include "zolt/util/error.hpp"

namespace zolt {

void stack(System& system, const System& other, std::uint64_t axis) {
    if (axis > 2) throw Error("Invalid axis");
    // Appending to the list being iterated would invalidate the loop, so self-stacking reads from
    // a separate copy.
    if (&other == &system) {
        const System copy = other;
        stack(system, copy, axis);
        return;
    }
    const auto k = static_cast<Eigen::Index>(axis);
    const std::uint64_t offset = system.atoms.size();
    // Read before the cell grows: with a diagonal element of 10, an atom at 2 lands at 12.
    const double shift = system.cell(k, k);

    const std::size_t old_bonds = system.bonds.size();
    try {
        system.atoms.reserve(system.atoms.size() + other.atoms.size());
        system.bonds.reserve(system.bonds.size() + other.bonds.size());
        for (const Atom& atom : other.atoms) {
            Atom copy = atom;
            copy.id += offset;
            copy.position[k] += shift;
            system.atoms.push_back(std::move(copy));
        }
        for (const Bond& b : other.bonds) system.bonds.push_back(Bond{b.i + offset, b.j + offset, b.order});
    } catch (...) {
        // Out of memory part-way: drop what was appended so the system is as it was.
        system.atoms.resize(offset);
        system.bonds.resize(old_bonds);
        throw;
    }

    system.cell(k, k) += other.cell(k, k);
    system.inv_cell = invert_cell(system.cell);
}

}  // namespace zolt
