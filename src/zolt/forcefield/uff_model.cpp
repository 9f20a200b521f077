/*
 * Writes the UFF terms of a typed system out as an explicit model. Labels select the parameters
 * and the adjacency supplies the paths; atoms are grouped into types first, then bonds, angles,
 * torsions and plane restraints are listed, and the pair rules are set last. The atom loop also
 * guards the rest, because the later loops dereference the parameters without testing them.
 */
#include "zolt/forcefield/uff_model.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/out_of_plane.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield {

ForceFieldModel uff_model(TypedSystem& system) {
    ForceFieldModel m;
    m.name = "UFF";
    const auto& params = system.atom_params();
    const Adjacency& adjacency = system.adjacency();

    // One atom type per distinct label and element; sigma = x / 2^(1/6) turns the UFF form
    // D ((x/r)^12 - 2 (x/r)^6) into 4 eps ((s/r)^12 - (s/r)^6).
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> index;
    for (std::size_t a = 0; a < system.atoms.size(); ++a) {
        const TypedAtom& atom = system.atoms[a];
        if (params[a] == nullptr) {
            throw Error(fmt::format("Atom {} ({}) has the UFF label '{}', which has no UFF parameters", a + 1,
                                    mixed_case_symbol(atom.element), atom.uff_type));
        }
        // The size is read before the type is appended, so a new key gets the index its type is
        // about to take. Atoms sharing a label but not an element get separate types.
        const auto [it, added] = index.try_emplace({atom.uff_type, atom.element}, m.atom_types.size());
        if (added) {
            // Elements outside the table get mass 0 instead of an out-of-range lookup.
            const double mass = atom.element >= 1 && atom.element <= kLastElement ? element_row(atom.element).mass : 0.0;
            m.atom_types.push_back({atom.uff_type, atom.element, mass,
                                    params[a]->vdw_distance / std::pow(2.0, 1.0 / 6.0), params[a]->vdw_depth});
        }
        m.type_of.push_back(it->second);
        m.charges.push_back(atom.charge);
    }

    for (const TypedBond& b : system.bonds) {
        const double r0 = natural_bond_length(*params[b.i], *params[b.j], b.order);
        const double k = bond_force_constant(*params[b.i], *params[b.j], r0);
        // The factor one half is folded into the stored constant, as it is for the torsions and
        // plane restraints below.
        m.bonds.push_back({{b.i, b.j}, 0.5 * k, r0});
    }
    for (std::size_t j = 0; j < system.atoms.size(); ++j) {
        const auto nb = adjacency.of(j);
        // Written as p + 1 < size because size - 1 would wrap around for an atom without
        // neighbours. Four neighbours give six angles.
        for (std::size_t p = 0; p + 1 < nb.size(); ++p) {
            for (std::size_t q = p + 1; q < nb.size(); ++q) {
                const AngleCoefficients a = angle_coefficients(*params[nb[p]], *params[j], *params[nb[q]]);
                m.fourier_angles.push_back({{nb[p], j, nb[q]}, a.linear, a.k, a.c0, a.c1, a.c2});
            }
        }
    }
    for (const TypedBond& b : system.bonds) {
        const std::size_t j = b.i, k = b.j;
        const TorsionBarrier t = torsion_barrier(*params[j], *params[k], b.order);
        if (t.v == 0.0) continue;  // no energy and no force in any geometry
        // V/2 (1 - cos(n pi) cos(n phi)) = V/2 (1 + cos(n phi - phase)) with phase 0 for odd n and
        // 180 degrees for even n.
        const Cosine cosine{0.5 * t.v, t.n, t.n % 2 == 0 ? 180.0 : 0.0};
        // With three further neighbours on each side, as in ethane, one bond yields nine torsions,
        // each with the same cosine.
        for (std::size_t i : adjacency.of(j)) {
            if (i == k) continue;
            for (std::size_t l : adjacency.of(k)) {
                // Skips the step back along the central bond, and the three-membered ring, where
                // both ends would be the same atom.
                if (l == j || l == i) continue;
                m.torsions.push_back({{i, j, k, l}, {cosine}});
            }
        }
    }
    for (std::size_t c = 0; c < system.atoms.size(); ++c) {
        const auto nb = adjacency.of(c);
        if (!is_planar_type(system.atoms[c].uff_type) || nb.size() != 3) continue;
        m.plane_restraints.push_back({{c, nb[0], nb[1], nb[2]}, 0.5 * kPlaneForceConstant, kPlaneReaction});
    }
    // The 1-3 and 1-4 factors, 0.1 and 0.5, come from the pair classes' own table, so a change
    // there carries over to this model.
    m.pairs = PairRules{MixingRule::Geometric, PairClasses::scale_of(PairClasses::OneThree),
                        PairClasses::scale_of(PairClasses::OneFour), 1.0, 1.0, 0.9};
    m.electrostatics = Electrostatics{kCoulombAlpha, 0.5};
    return m;
}

}  // namespace zolt::forcefield
