/*
 * Moves atoms between periodic images, either one by one into the cell or along bonds so that
 * molecules become whole, and tests whether bonds already join nearest images. Unwrapping first
 * builds a neighbour table from the bond list, then walks each connected component with an
 * explicit stack, so a long chain cannot exhaust the call stack.
 */
#include "zolt/model/wrap_unwrap.hpp"

#include <cmath>
#include <vector>

#include "zolt/model/atom_index.hpp"
#include "zolt/model/minimum_image.hpp"

namespace zolt {

void wrap(System& system) {
    for (Atom& atom : system.atoms) {
        Eigen::Vector3d f = system.inv_cell * atom.position;
        for (int k = 0; k < 3; ++k) {
            f[k] = std::fmod(f[k], 1.0);
            // fmod keeps the sign of its dividend: -1.25 leaves -0.25, which becomes 0.75.
            if (f[k] < 0.0) f[k] += 1.0;
        }
        atom.position = system.cell * f;
    }
}

void unwrap(System& system) {
    const std::size_t n = system.atoms.size();
    if (n == 0) return;
    // The indices are used below as unchecked subscripts, so all are verified first.
    for (const Bond& b : system.bonds) {
        require_atom_index(b.i, n);
        require_atom_index(b.j, n);
    }

    // Adjacency in compressed rows; each bond adds j to i's row, then i to j's row.
    std::vector<std::size_t> start(n + 1, 0);
    for (const Bond& b : system.bonds) {
        // Counting one slot ahead lets the running sum yield row starts: for three atoms with
        // bonds 0-1 and 1-2, counts 0, 1, 2, 1 become 0, 1, 3, 4.
        ++start[b.i + 1];
        ++start[b.j + 1];
    }
    for (std::size_t a = 0; a < n; ++a) start[a + 1] += start[a];
    // A write cursor per row, kept apart so that start still marks the row bounds for the walk.
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    std::vector<std::size_t> neighbours(start[n]);
    for (const Bond& b : system.bonds) {
        neighbours[fill[b.i]++] = b.j;
        neighbours[fill[b.j]++] = b.i;
    }

    std::vector<bool> visited(n, false);
    std::vector<std::size_t> pending;
    for (std::size_t s = 0; s < n; ++s) {
        if (visited[s]) continue;
        visited[s] = true;
        pending.push_back(s);
        while (!pending.empty()) {
            const std::size_t u = pending.back();
            pending.pop_back();
            const Eigen::Vector3d ru = system.atoms[u].position;
            for (std::size_t e = start[u]; e < start[u + 1]; ++e) {
                const std::size_t v = neighbours[e];
                if (visited[v]) continue;
                Eigen::Vector3d& rv = system.atoms[v].position;
                // With a cubic edge of 10, ru at 9.5 and rv at 0.5 differ by -9, which reduces to
                // 1 and puts rv at 10.5.
                rv = ru + minimum_image(system, rv - ru);
                // Marked when pushed, not when popped, so an atom reachable by several paths is
                // placed once and its position is final before its neighbours use it.
                visited[v] = true;
                pending.push_back(v);
            }
        }
    }
}

bool bonds_are_nearest_images(const System& system) {
    for (const Bond& b : system.bonds) {
        const Eigen::Vector3d d = system.atoms[b.j].position - system.atoms[b.i].position;
        // The difference is near zero for a nearest image and about a lattice vector otherwise;
        // the tolerance absorbs rounding.
        if ((d - minimum_image(system, d)).norm() > 1e-6) return false;
    }
    return true;
}

}  // namespace zolt
