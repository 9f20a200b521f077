#include "zolt/model/mass_properties.hpp"

#include <cmath>

#include <Eigen/LU>

#include "zolt/model/elements.hpp"
#include "zolt/util/parallel_loops.hpp"

namespace zolt {
namespace {

// amu/Å^3 divided by this is g/cm^3 (Avogadro's number times 1e-24).
constexpr double kAvogadroTimes1em24 = 0.602214076;
constexpr double kSmallestVolume = 1e-9;

}  // namespace

double get_total_mass(const System& system) {
    return util::parallel_sum(system.atoms.size(), 0.0, [&](std::size_t a) { return atomic_mass_of(system.atoms[a].element); });
}

Eigen::Vector3d get_center_of_mass(const System& system) {
    // (m x, m y, m z, m) summed together in one pass.
    const Eigen::Vector4d sums = util::parallel_sum(system.atoms.size(), Eigen::Vector4d::Zero().eval(), [&](std::size_t a) {
        const Atom& atom = system.atoms[a];
        const double m = atomic_mass_of(atom.element);
        return Eigen::Vector4d(m * atom.position.x(), m * atom.position.y(), m * atom.position.z(), m);
    });
    if (!(sums[3] > 0.0)) return Eigen::Vector3d::Zero();
    return sums.head<3>() / sums[3];
}

double get_volume(const System& system) { return std::abs(system.cell.determinant()); }

double get_density(const System& system) {
    const double volume = get_volume(system);
    if (volume < kSmallestVolume) return 0.0;
    return get_total_mass(system) / (volume * kAvogadroTimes1em24);
}

}  // namespace zolt
