#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zolt/forcefield/typed_atom.hpp"

namespace zolt::forcefield {

// One neighbour list per atom, derived from the bonds: for every bond in order, j is appended to
// the list of i and i to the list of j (a bond listed twice counts twice).
class Adjacency {
public:
    Adjacency() = default;
    // Throws InternalFault when a bond names an atom index not below n_atoms.
    Adjacency(std::span<const TypedBond> bonds, std::size_t n_atoms);

    std::size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    std::span<const std::size_t> of(std::size_t atom) const {
        return {neighbors_.data() + offsets_[atom], offsets_[atom + 1] - offsets_[atom]};
    }
    // The bond behind each entry of of(atom), in the same order.
    std::span<const std::size_t> bonds_of(std::size_t atom) const {
        return {bond_of_.data() + offsets_[atom], offsets_[atom + 1] - offsets_[atom]};
    }

private:
    std::vector<std::size_t> offsets_;
    std::vector<std::size_t> neighbors_;
    std::vector<std::size_t> bond_of_;
};

// Throws InternalFault when a bond names an atom index not below n_atoms.
void check_bonds_in_range(std::span<const TypedBond> bonds, std::size_t n_atoms);

// How a pair enters the non-bonded terms: (excluded, van der Waals scale).
// Self and 1-2 pairs are excluded; 1-3 pairs scale by 0.1, 1-4 pairs by 0.5, others by 1.0.
// The tests run in that order, so a pair that is both 1-3 and 1-4 (in a ring) is 1-3.
std::pair<bool, double> exclusion_scale(std::size_t i, std::size_t j, const Adjacency& adjacency);

// The same classification precomputed for every atom: its 1-2, 1-3 and 1-4 partners (itself
// excluded), sorted by index.
class PairClasses {
public:
    enum Kind : std::uint8_t { Ordinary = 0, Bonded = 1, OneThree = 2, OneFour = 3 };
    struct Partner {
        std::size_t atom;
        Kind kind;
    };

    PairClasses() = default;
    explicit PairClasses(const Adjacency& adjacency);

    std::span<const Partner> partners(std::size_t atom) const {
        return {partners_.data() + offsets_[atom], offsets_[atom + 1] - offsets_[atom]};
    }

    static double scale_of(Kind kind) {
        switch (kind) {
            case OneThree: return 0.1;
            case OneFour: return 0.5;
            case Bonded: return 0.0;
            default: return 1.0;
        }
    }

private:
    std::vector<std::size_t> offsets_;
    std::vector<Partner> partners_;
};

}  // namespace zolt::forcefield
