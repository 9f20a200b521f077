#pragma once
// A straight alkane C(n)H(2n+2) in a zig-zag start geometry, shared by the VSEPR tests and benchmark.
#include <cmath>
#include <cstdint>

#include "zolt/model/atom.hpp"

namespace zolt::fixtures {

// Carbons 0..n-1 along x with C-C 1.52 Å and 109.47 degree angles; each carbon carries two
// hydrogens above and below the chain plane and the end carbons one more along the chain axis
// (n_carbons >= 2).
inline MoleculeTemplate alkane_chain(std::size_t n_carbons) {
    const double half = 1.9106332362490186 / 2.0;  // half the tetrahedral angle
    const double dx = 1.52 * std::sin(half), dy = 1.52 * std::cos(half);
    MoleculeTemplate m;
    auto add = [&m](const char* element, Eigen::Vector3d p) {
        Atom a;
        a.element = element;
        a.position = p;
        m.atoms.push_back(a);
        return static_cast<std::uint64_t>(m.atoms.size() - 1);
    };
    std::uint64_t previous = 0;
    for (std::size_t k = 0; k < n_carbons; ++k) {
        const double side = k % 2 == 0 ? -1.0 : 1.0;
        const Eigen::Vector3d c(static_cast<double>(k) * dx + 1.0, (k % 2) * dy + 1.0, 1.0);
        const std::uint64_t ci = add("C", c);
        if (k > 0) m.bonds.push_back({previous, ci, 1.0});
        for (double z : {-1.0, 1.0}) {
            const std::uint64_t h = add("H", c + Eigen::Vector3d(0.0, side * 0.62, z * 0.87));
            m.bonds.push_back({ci, h, 1.0});
        }
        if (k == 0 || k + 1 == n_carbons) {
            const double end = k == 0 ? -1.0 : 1.0;
            const std::uint64_t h = add("H", c + Eigen::Vector3d(end * 1.0, side * 0.36, 0.0));
            m.bonds.push_back({ci, h, 1.0});
        }
        previous = ci;
    }
    return m;
}

}  // namespace zolt::fixtures
