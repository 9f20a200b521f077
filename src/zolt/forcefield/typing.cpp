// Automatic UFF typing: a label per atom from its element and the bonds that name it.
#include <cmath>
#include <vector>

#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/forcefield/typed_system.hpp"

namespace zolt::forcefield {
namespace {

// Bond statistics of one atom, in 32-bit floating point like the bond orders.
struct BondStats {
    std::size_t count = 0;
    bool aromatic = false;
    bool has_double = false;
    float order_sum = 0.0f;
};

// The tests run from specific to general, so their order decides the label. An atom without bonds
// falls through to the last return of its element, C_3 for carbon.
std::string label_for(std::uint32_t z, const BondStats& b) {
    const std::size_t n = b.count;
    switch (z) {
        case 1: return "H_";
        case 6:
            if (n == 2) return "C_1";
            if (n == 3) return b.aromatic || b.has_double ? "C_R" : "C_2";
            return "C_3";
        case 7:
            if (n == 1) return "N_1";
            if (n == 2) return "N_2";
            if (n == 3) return b.aromatic ? "N_R" : "N_3";
            return "N_3";
        case 8:
            if (b.aromatic) return "O_R";
            if (n == 1 && b.has_double) return "O_2";
            return "O_3";
        case 9: return "F_";
        // The condition groups as (n > 3 or sum > 4), so three neighbours with orders adding up to
        // exactly 4 still give P_3+3.
        case 15: return n > 3 || b.order_sum > 4.0f ? "P_3+5" : "P_3+3";
        case 16:
            if (b.aromatic) return "S_R";
            if (n == 3) return "S_3+4";
            if (n == 1 && b.has_double) return "S_2";
            // Runs before the neighbour count is tested: four single bonds sum to 4 and give
            // S_3+4, whereas orders 2, 2, 1, 1 sum to 6 and give S_3+6.
            if (b.order_sum > 3.0f && b.order_sum < 5.0f) return "S_3+4";
            if (n > 3 || b.order_sum >= 5.0f) return "S_3+6";
            return "S_3+2";
        case 17: return "Cl";
        case 35: return "Br";
        case 53: return "I_";
        default: return mixed_case_symbol(z) + "_";
    }
}

}  // namespace

void TypedSystem::auto_assign_uff_types() {
    // Must precede the counting, which indexes stats by the bonds' atoms.
    check_bonds_in_range(bonds, atoms.size());
    std::vector<BondStats> stats(atoms.size());
    const auto note = [&](std::size_t atom, float order) {
        BondStats& s = stats[atom];
        ++s.count;
        // The tolerance accepts orders near 1.5 or 2 rather than exact values only. Both flags are
        // sticky, so one such bond marks the atom whatever its others are.
        if (std::abs(order - 1.5f) < 0.1f) s.aromatic = true;
        if (std::abs(order - 2.0f) < 0.1f) s.has_double = true;
        s.order_sum += order;
    };
    for (const TypedBond& b : bonds) {
        note(b.i, b.order);
        note(b.j, b.order);
    }
    for (std::size_t a = 0; a < atoms.size(); ++a) atoms[a].uff_type = label_for(atoms[a].element, stats[a]);
    // Refreshes the parameters now that all labels are written; called earlier, it would look up
    // the old ones.
    atom_params();
}

}  // namespace zolt::forcefield
