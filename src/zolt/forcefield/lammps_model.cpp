/*
 * Converts a typed system into numbered LAMMPS types and the interactions that refer to them. Atom
 * types come first, because that step throws on an atom without a parameter row and the later
 * loops dereference the rows unchecked. Bonds and dihedrals then follow the bond list, while
 * angles and impropers follow each atom's neighbours. Each coefficient set passes through a
 * TypeTable, which stores it on first sight and returns its zero-based number.
 */
#include "zolt/forcefield/lammps_model.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/out_of_plane.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield {
namespace {

// Numbers distinct values in order of first appearance.
template <typename Value>
class TypeTable {
public:
    // Keeps a reference to the model's vector, which must outlive the table and grow only through
    // it, since its size supplies the next number.
    explicit TypeTable(std::vector<Value>& values) : values_(values) {}
    std::size_t operator()(const Value& v) {
        // The size is read before the push, so values A, B, A get 0, 1, 0. Matching is exact:
        // coefficients that differ in the last bit become separate types.
        const auto [it, added] = index_.try_emplace(v, values_.size());
        if (added) values_.push_back(v);
        return it->second;
    }

private:
    std::vector<Value>& values_;
    std::map<Value, std::size_t> index_;
};

void add_atom_types(TypedSystem& system, LammpsModel& m) {
    const auto& params = system.atom_params();
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> index;
    m.atom_type_of.reserve(system.atoms.size());
    for (std::size_t a = 0; a < system.atoms.size(); ++a) {
        const TypedAtom& atom = system.atoms[a];
        if (params[a] == nullptr) {
            throw Error(fmt::format("Atom {} ({}) has the UFF label '{}', which has no UFF parameters", a + 1,
                                    mixed_case_symbol(atom.element), atom.uff_type));
        }
        // The element is part of the key because atoms sharing a label can still differ in mass.
        const auto [it, added] = index.try_emplace({atom.uff_type, atom.element}, m.atom_types.size());
        if (added) {
            // Elements outside the table get mass 0 instead of an out-of-range lookup.
            const double mass = atom.element >= 1 && atom.element <= kLastElement ? element_row(atom.element).mass : 0.0;
            m.atom_types.push_back({atom.uff_type, atom.element, mass, params[a]});
        }
        m.atom_type_of.push_back(it->second);
    }
}

}  // namespace

// Type numbers are zero-based and not range-checked. For a type with itself this reduces to its
// own depth.
double LammpsModel::epsilon(std::size_t type_i, std::size_t type_j) const {
    return std::sqrt(atom_types[type_i].params->vdw_depth * atom_types[type_j].params->vdw_depth);
}

double LammpsModel::sigma(std::size_t type_i, std::size_t type_j) const {
    const double x = std::sqrt(atom_types[type_i].params->vdw_distance * atom_types[type_j].params->vdw_distance);
    // Converts the distance of the energy minimum to the distance where the energy crosses zero: x
    // = 3.0 gives about 2.673.
    return x / std::pow(2.0, 1.0 / 6.0);
}

LammpsModel lammps_model(TypedSystem& system) {
    LammpsModel m;
    add_atom_types(system, m);
    const auto& params = system.atom_params();
    const Adjacency& adjacency = system.adjacency();

    TypeTable<LammpsBondType> bond_type(m.bond_types);
    for (const TypedBond& b : system.bonds) {
        const double r0 = natural_bond_length(*params[b.i], *params[b.j], b.order);
        const double k = bond_force_constant(*params[b.i], *params[b.j], r0);
        m.bonds.push_back({bond_type({0.5 * k, r0}), {b.i, b.j}});
    }

    TypeTable<LammpsAngleType> angle_type(m.angle_types);
    for (std::size_t j = 0; j < system.atoms.size(); ++j) {
        const auto nb = adjacency.of(j);
        // Writing p + 1 < size keeps the unsigned arithmetic from wrapping when an atom has no
        // neighbours. Each unordered pair is visited once, so four neighbours give six angles.
        for (std::size_t p = 0; p + 1 < nb.size(); ++p) {
            for (std::size_t q = p + 1; q < nb.size(); ++q) {
                const AngleCoefficients a = angle_coefficients(*params[nb[p]], *params[j], *params[nb[q]]);
                m.angles.push_back({angle_type({a.linear, a.k, a.c0, a.c1, a.c2}), {nb[p], j, nb[q]}});
            }
        }
    }

    TypeTable<LammpsDihedralType> dihedral_type(m.dihedral_types);
    for (const TypedBond& b : system.bonds) {
        const std::size_t j = b.i, k = b.j;
        const TorsionBarrier t = torsion_barrier(*params[j], *params[k], b.order);
        if (t.v == 0.0) continue;  // no energy and no force in any geometry
        // E = V/2 (1 - cos(n pi) cos(n phi)) = K (1 + d cos(n phi)) with K = V/2, d = -cos(n pi).
        const std::size_t type = dihedral_type({0.5 * t.v, t.n == 2 ? -1 : 1, t.n});
        // The type is registered before these loops, so a bond with no outer atoms on one side
        // leaves a type that no dihedral uses. Each dihedral carries the full barrier: three outer
        // atoms on both sides give nine terms, with no division by nine.
        for (std::size_t i : adjacency.of(j)) {
            if (i == k) continue;
            for (std::size_t l : adjacency.of(k)) {
                // Skipping l == i drops the case where both outer atoms are the same one, as in a
                // three-membered ring.
                if (l == j || l == i) continue;
                m.dihedrals.push_back({type, {i, j, k, l}});
            }
        }
    }

    TypeTable<LammpsImproperType> improper_type(m.improper_types);
    for (std::size_t c = 0; c < system.atoms.size(); ++c) {
        const auto nb = adjacency.of(c);
        if (!is_planar_type(system.atoms[c].uff_type) || nb.size() != 3) continue;
        // The centre goes first because the distance style measures the first atom from the plane
        // of the others. Halving the constant matches a k/2 d^2 energy, and since the coefficients
        // are constant all impropers share type 0.
        m.impropers.push_back({improper_type({0.5 * kPlaneForceConstant, 0.0}), {c, nb[0], nb[1], nb[2]}});
    }
    return m;
}

}  // namespace zolt::forcefield
