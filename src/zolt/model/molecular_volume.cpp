/*
 * Estimates a molecule's van der Waals volume by adding up atom sphere volumes and subtracting a
 * fixed amount per bond and per ring. Rings are not searched for; their number follows from the
 * counts of atoms, bonds and connected parts, the last kept by a union-find over the bonds.
 */
#include "zolt/model/molecular_volume.hpp"

#include <numeric>
#include <string_view>
#include <vector>

namespace zolt {
namespace {

// Volumes of the Bondi spheres, Å³ (4/3 pi r^3 with Bondi's radii).
double atom_volume(std::string_view element) {
    struct Entry {
        std::string_view element;
        double volume;
    };
    static constexpr Entry kTable[] = {{"H", 7.24},   {"C", 20.58},  {"N", 15.60},  {"O", 14.71},  {"F", 13.31},
                                       {"Cl", 22.45}, {"Br", 26.52}, {"I", 32.52},  {"S", 24.43},  {"P", 24.43},
                                       {"Si", 38.79}, {"B", 40.48},  {"Se", 28.73}, {"Li", 22.45}, {"Na", 49.00},
                                       {"K", 87.11},  {"Mg", 21.69}, {"Ca", 87.11}, {"Zn", 15.53}};
    // "R" must be caught before the table, or it would receive the fallback volume.
    if (element == "R") return 0.0;
    for (const Entry& e : kTable) {
        if (e.element == element) return e.volume;
    }
    // Elements missing from the table take carbon's value. The match is case-sensitive, so "CL"
    // lands here too.
    return 20.58;
}

// Halves the path while walking up, which keeps later lookups short.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

double van_der_waals_volume(const MoleculeTemplate& molecule) {
    const std::size_t n = molecule.atoms.size();
    double volume = 0.0;
    for (const Atom& a : molecule.atoms) volume += atom_volume(a.element);
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::size_t parts = n, bonds = 0;
    for (const Bond& b : molecule.bonds) {
        // A bond with an index outside the atom list would read past parent; it is skipped and not
        // counted.
        if (b.i >= n || b.j >= n) continue;
        ++bonds;
        const std::size_t a = find_root(parent, b.i), c = find_root(parent, b.j);
        if (a != c) {
            parent[a] = c;
            --parts;
        }
    }
    // Six carbons in a ring: 6 bonds + 1 part - 6 atoms = 1 ring, so the volume is 123.48 - 35.52
    // - 3.8 = 84.16.
    const double rings = static_cast<double>(bonds + parts) - static_cast<double>(n);
    return volume - 5.92 * static_cast<double>(bonds) - 3.8 * rings;
}

}  // namespace zolt
