/*
 * Turns an element and its bond count into the three coefficients of the electronegativity curve
 * that the charge solver evaluates. A caller first gets a class from hybridisation_of, then passes
 * it with the same atomic number to electronegativity_params, which picks the row. Both are plain
 * switches without state, and an element they do not list ends as Other and then as an empty
 * optional.
 */
#include "zolt/charges/gasteiger_parameters.hpp"

namespace zolt::charges {
namespace {

constexpr std::uint32_t kH = 1, kC = 6, kN = 7, kO = 8, kF = 9, kP = 15, kS = 16, kCl = 17, kBr = 35, kI = 53;

}  // namespace

// The thresholds are open at both ends: surplus bonds stay in the top class and a missing bond
// falls to the last one. A carbon with five bonds gives Sp3, with three Sp2 and with none Sp; an
// oxygen with one bond gives Sp2.
Hybridisation hybridisation_of(std::uint32_t atomic_number, std::size_t bond_count) {
    switch (atomic_number) {
        case kC:
            return bond_count >= 4 ? Hybridisation::Sp3 : bond_count == 3 ? Hybridisation::Sp2 : Hybridisation::Sp;
        case kN:
            return bond_count >= 3 ? Hybridisation::Sp3 : bond_count == 2 ? Hybridisation::Sp2 : Hybridisation::Sp;
        case kO:
        case kS:
            return bond_count >= 2 ? Hybridisation::Sp3 : Hybridisation::Sp2;
        case kP:
            return Hybridisation::Sp3;
        default:
            return Hybridisation::Other;
    }
}

std::optional<ElectronegativityParams> electronegativity_params(std::uint32_t atomic_number,
                                                                Hybridisation hybridisation) {
    using H = Hybridisation;
    // Hydrogen and the halogens arrive here as Other, so their rows must not test the class. The
    // solver divides by a + b + c, which has to stay above zero in every row; hydrogen has the
    // smallest sum, 7.17 + 6.24 - 0.56 = 12.85.
    switch (atomic_number) {
        case kH: return ElectronegativityParams{7.17, 6.24, -0.56};
        case kC:
            if (hybridisation == H::Sp3) return ElectronegativityParams{7.98, 9.18, 1.88};
            if (hybridisation == H::Sp2) return ElectronegativityParams{8.79, 9.32, 1.51};
            if (hybridisation == H::Sp) return ElectronegativityParams{10.39, 9.45, 0.73};
            return std::nullopt;
        case kN:
            if (hybridisation == H::Sp3) return ElectronegativityParams{11.54, 10.82, 1.36};
            if (hybridisation == H::Sp2) return ElectronegativityParams{12.87, 11.15, 0.85};
            if (hybridisation == H::Sp) return ElectronegativityParams{15.68, 11.7, -0.27};
            return std::nullopt;
        case kO:
            if (hybridisation == H::Sp3) return ElectronegativityParams{14.12, 12.92, 1.39};
            if (hybridisation == H::Sp2) return ElectronegativityParams{17.07, 13.79, 0.47};
            return std::nullopt;
        case kF: return ElectronegativityParams{14.66, 13.85, 2.31};
        case kP: return ElectronegativityParams{8.9, 8.12, 0.31};
        case kS:
            if (hybridisation == H::Sp3) return ElectronegativityParams{10.14, 9.13, 1.38};
            if (hybridisation == H::Sp2) return ElectronegativityParams{10.88, 9.47, 1.33};
            return std::nullopt;
        case kCl: return ElectronegativityParams{10.18, 9.38, 1.13};
        case kBr: return ElectronegativityParams{9.9, 8.29, 1.01};
        case kI: return ElectronegativityParams{8.85, 7.17, 0.99};
        default: return std::nullopt;
    }
}

}  // namespace zolt::charges
