/*
 * Fills arrays that run parallel to the bond list and to the neighbour pairs of each centre, so
 * the force passes can read them by position alone. That works only while bonds, adjacency and
 * parameters stay as they were here.
 */
#include "zolt/forcefield/bonded_constants.hpp"

namespace zolt::forcefield {

BondedConstants bonded_constants(const std::vector<TypedBond>& bonds, const std::vector<const UffParams*>& params,
                                 const Adjacency& adjacency) {
    BondedConstants c;
    c.bonds.reserve(bonds.size());
    c.barriers.reserve(bonds.size());
    for (const TypedBond& b : bonds) {
        const UffParams* pi = params[b.i];
        const UffParams* pj = params[b.j];
        // Empty entries keep index b the same in all the bond arrays.
        if (pi == nullptr || pj == nullptr) {
            c.bonds.emplace_back();
            c.barriers.emplace_back();
            continue;
        }
        const double r0 = natural_bond_length(*pi, *pj, b.order);
        c.bonds.push_back(BondConstants{r0, bond_force_constant(*pi, *pj, r0)});
        c.barriers.push_back(torsion_barrier(*pi, *pj, b.order));
    }
    const std::size_t n = params.size();
    c.angle_start.assign(n + 1, 0);
    for (std::size_t j = 0; j < n; ++j) {
        c.angle_start[j] = c.angles.size();
        const auto nb = adjacency.of(j);
        for (std::size_t p = 0; p + 1 < nb.size(); ++p) {
            for (std::size_t q = p + 1; q < nb.size(); ++q) {
                const UffParams* pi = params[nb[p]];
                const UffParams* pk = params[nb[q]];
                if (pi == nullptr || params[j] == nullptr || pk == nullptr) {
                    // A missing row still uses up its slot: a centre with three neighbours has the
                    // slots (0,1), (0,2), (1,2) whatever is known.
                    c.angles.emplace_back();
                } else {
                    c.angles.push_back(angle_coefficients(*pi, *params[j], *pk));
                }
            }
        }
    }
    // The closing entry gives the last centre an end as well.
    c.angle_start[n] = c.angles.size();
    return c;
}

}  // namespace zolt::forcefield
