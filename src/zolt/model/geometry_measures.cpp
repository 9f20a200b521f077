/*
 * Computes distances, angles and dihedrals from atom positions, optionally with minimum-image
 * displacements. The angle and dihedral functions check all indices first and then run a parallel
 * loop that reads atoms unchecked. Each loop step writes only its own part of a result sized
 * beforehand, so no locking is needed and output order matches input order.
 */
#include "zolt/model/geometry_measures.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "zolt/model/atom_index.hpp"
#include "zolt/model/minimum_image.hpp"
#include "zolt/util/parallel_loops.hpp"

namespace zolt {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// r_to - r_from, as a minimum-image displacement when `mic` is set.
Eigen::Vector3d displacement(const System& system, std::uint64_t from, std::uint64_t to, bool mic) {
    const Eigen::Vector3d d = system.atoms[to].position - system.atoms[from].position;
    return mic ? minimum_image(system, d) : d;
}

template <std::size_t K>
void require_indices(const System& system, std::span<const std::array<std::uint64_t, K>> rows) {
    // This runs before any parallel work starts, so a bad index throws from the calling thread
    // with no result begun.
    for (const auto& row : rows) {
        for (const std::uint64_t index : row) require_atom_index(index, system.atoms.size());
    }
}

}  // namespace

std::vector<double> get_all_distances(const System& system, bool mic) {
    const std::size_t n = system.atoms.size();
    // The zero fill supplies the diagonal, which the loop below skips.
    std::vector<double> out(n * n, 0.0);
    util::parallel_each(n, [&](std::size_t i) {
        const Eigen::Vector3d ri = system.atoms[i].position;
        // Row i starts at i * n: with n = 3, entry (2, 1) is element 7. Each pair is computed
        // twice, once per row, so that no task writes into another's row.
        double* row = out.data() + i * n;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            Eigen::Vector3d d = ri - system.atoms[j].position;
            if (mic) d = minimum_image(system, d);
            row[j] = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
        }
    });
    return out;
}

std::vector<double> get_angles(const System& system, std::span<const std::array<std::uint64_t, 3>> triples,
                               bool mic) {
    require_indices(system, triples);
    std::vector<double> out(triples.size());
    util::parallel_each(triples.size(), [&](std::size_t t) {
        const auto [i, j, k] = triples[t];
        // Both arms point away from the vertex j, so three atoms in a straight line with j in the
        // middle give 180 degrees, not 0.
        const Eigen::Vector3d v1 = displacement(system, j, i, mic);
        const Eigen::Vector3d v2 = displacement(system, j, k, mic);
        // std::clamp passes NaN through, so a zero-length arm stays NaN.
        const double q = std::clamp(v1.dot(v2) / std::sqrt(v1.squaredNorm() * v2.squaredNorm()), -1.0, 1.0);
        out[t] = std::acos(q) * kDegreesPerRadian;
    });
    return out;
}

std::vector<double> get_dihedrals(const System& system, std::span<const std::array<std::uint64_t, 4>> quadruples,
                                  bool mic) {
    require_indices(system, quadruples);
    std::vector<double> out(quadruples.size());
    util::parallel_each(quadruples.size(), [&](std::size_t t) {
        const auto [i, j, k, l] = quadruples[t];
        const Eigen::Vector3d b1 = displacement(system, i, j, mic);
        const Eigen::Vector3d b2 = displacement(system, j, k, mic);
        const Eigen::Vector3d b3 = displacement(system, k, l, mic);
        const Eigen::Vector3d n1 = b1.cross(b2);
        const Eigen::Vector3d n2 = b2.cross(b3);
        // m1 is perpendicular to both n1 and the central bond and as long as n1, so the two atan2
        // arguments share one scale and n1 and n2 need no normalising.
        const Eigen::Vector3d m1 = n1.cross(b2 / b2.norm());
        // For i = (1,0,0), j = (0,0,0), k = (0,0,1), l = (0,1,1): n1 = (0,1,0), n2 = (-1,0,0), m1
        // = (1,0,0), so atan2(-1, 0) gives -90 degrees.
        out[t] = std::atan2(m1.dot(n2), n1.dot(n2)) * kDegreesPerRadian;
    });
    return out;
}

}  // namespace zolt
