#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zolt::charges {

// Hybridisation class of an atom, judged from its element and bond count alone.
enum class Hybridisation { Sp3, Sp2, Sp, Other };

// Orbital electronegativity chi(q) = a + b q + c q^2 of an atom carrying charge q (eV).
struct ElectronegativityParams {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    double at(double q) const { return a + b * q + c * q * q; }
    // chi at a unit positive charge; scales the charge moved towards this atom.
    double unit_positive() const { return a + b + c; }
};

// Carbon: 4+ bonds sp3, 3 sp2, fewer sp. Nitrogen: 3+ sp3, 2 sp2, fewer sp. Oxygen and sulfur:
// 2+ sp3, fewer sp2. Phosphorus: sp3. Every other element: Other.
Hybridisation hybridisation_of(std::uint32_t atomic_number, std::size_t bond_count);

// The parameter row for an element in a hybridisation class; rows of H, F, P, Cl, Br and I hold for
// every class. No value for elements (or classes) without a row.
std::optional<ElectronegativityParams> electronegativity_params(std::uint32_t atomic_number,
                                                                Hybridisation hybridisation);

}  // namespace zolt::charges
