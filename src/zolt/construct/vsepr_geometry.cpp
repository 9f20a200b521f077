/*
 * Turns elements and bond orders into the ideal shape around each atom. Bonds and orders give a
 * steric number, that number selects a geometry, and the geometry gives the single angle that its
 * neighbour pairs aim at. The per-atom and whole-molecule steric counts share one formula and must
 * treat bonds alike to agree. Radii and electron counts are plain lookups with a fallback for
 * elements that have no entry.
 */
#include "zolt/construct/vsepr_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"

namespace zolt::construct {
namespace {

// Lone pairs from the valence electrons left after bonding; half pairs round away from zero.
// Absurd bond orders cannot push the count past a bound that still means "7 or more".
// Elements of the second period (Li to Ne) keep to the octet: their lone pairs never lift the
// count above four, so ammonium-like N+ and hydronium-like O+ stay tetrahedral.
std::uint64_t steric_number_from(std::uint32_t atomic_number, std::uint64_t bond_count, float order_sum) {
    // Orders beyond the valence count leave zero spare electrons, not a negative number. The cap
    // on lone pairs keeps the later cast to an integer in range.
    const double spare = std::fmax(static_cast<double>(valence_electrons(atomic_number)) - order_sum, 0.0);
    const double lone_pairs = std::min(std::round(spare * 0.5), 1e9);
    const std::uint64_t steric = bond_count + static_cast<std::uint64_t>(lone_pairs);
    const bool octet = atomic_number >= 3 && atomic_number <= 10;
    // The limit never drops real bonds: a carbon with five bonds keeps 5. Nitrogen with four
    // single bonds has 5 - 4 = 1 spare electron, which rounds to one lone pair and would give 5,
    // but is held at 4.
    return octet ? std::min(steric, std::max<std::uint64_t>(bond_count, 4)) : steric;
}

}  // namespace

Geometry geometry_for_steric_number(std::uint64_t steric_number) {
    switch (steric_number) {
        case 0:
        case 1:
        case 2: return Geometry::Linear;
        case 3: return Geometry::Trigonal;
        case 4: return Geometry::Tetrahedral;
        case 5: return Geometry::TrigonalBipyramidal;
        case 6: return Geometry::Octahedral;
        default: return Geometry::PentagonalBipyramidal;
    }
}

// The literals are 120, about 109.47 and 72 degrees. With one angle per shape, the 120-degree
// equatorial pairs of a trigonal bipyramid and the opposite pairs of an octahedron also aim at 90
// degrees.
double target_angle(Geometry geometry) {
    switch (geometry) {
        case Geometry::Linear: return std::numbers::pi;
        case Geometry::Trigonal: return 2.0943951023931953;
        case Geometry::Tetrahedral: return 1.9106328761092164;
        case Geometry::TrigonalBipyramidal:
        case Geometry::Octahedral: return std::numbers::pi / 2.0;
        case Geometry::PentagonalBipyramidal: return 1.2566370614359172;
    }
    return std::numbers::pi;
}

double get_covalent_radius(std::uint32_t atomic_number) {
    switch (atomic_number) {
        case 1: return 31.0;
        case 2: return 28.0;
        case 3: return 128.0;
        case 4: return 96.0;
        case 5: return 84.0;
        case 6: return 76.0;
        case 7: return 71.0;
        case 8: return 66.0;
        case 9: return 57.0;
        case 14: return 111.0;
        case 15: return 107.0;
        case 16: return 105.0;
        case 17: return 102.0;
        case 35: return 120.0;
        case 50: return 140.0;
        case 53: return 139.0;
        case 82: return 146.0;
        default: return 150.0;
    }
}

std::uint32_t valence_electrons(std::uint32_t atomic_number) {
    const std::uint32_t z = atomic_number;
    if (z == 1 || z == 2) return z;
    if (z >= 3 && z <= 10) return z - 2;
    if (z >= 11 && z <= 18) return z - 10;
    if (z >= 19 && z <= 25) return z - 18;
    return 8;
}

std::uint64_t calculate_steric_number(std::size_t atom, const std::vector<Atom>& atoms,
                                      const std::vector<Bond>& bonds) {
    std::uint64_t count = 0;
    float order_sum = 0.0f;
    for (const Bond& b : bonds) {
        // A bond naming the atom at both ends counts once here, and steric_numbers has to match
        // that.
        if (b.i == atom || b.j == atom) {
            ++count;
            order_sum += static_cast<float>(b.order);
        }
    }
    if (atom >= atoms.size()) {
        throw InternalFault(fmt::format("steric number asked for atom {} of {}", atom, atoms.size()));
    }
    return steric_number_from(atomic_number_of(atoms[atom].element), count, order_sum);
}

std::vector<std::uint64_t> steric_numbers(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds) {
    std::vector<std::uint64_t> count(atoms.size(), 0);
    std::vector<float> order_sum(atoms.size(), 0.0f);
    for (const Bond& b : bonds) {
        // Orders are added as floats in bond-list order, as in calculate_steric_number, so
        // rounding cannot make the two results differ.
        const float order = static_cast<float>(b.order);
        ++count[b.i];
        order_sum[b.i] += order;
        if (b.j != b.i) {
            ++count[b.j];
            order_sum[b.j] += order;
        }
    }
    std::vector<std::uint64_t> result(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        result[k] = steric_number_from(atomic_number_of(atoms[k].element), count[k], order_sum[k]);
    }
    return result;
}

}  // namespace zolt::construct
