#pragma once
#include <cstdint>
#include <optional>

#include "zolt/construct/polymer_params.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::construct {

// Attachment and leaving atoms of a monomer, as indices into its atoms.
struct PolymerIndices {
    std::optional<std::uint64_t> head_leaving;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::optional<std::uint64_t> tail_leaving;
};

// Finds the attachment atoms of a monomer. With two R atoms (element exactly "R") and a bond
// from each to a non-hydrogen atom, the first R atom leaves at the head, its partner is the
// head, the second R atom's partner is the tail and the second R atom leaves at the tail; the
// given indices are then ignored. Otherwise `head` and `tail` count heavy atoms (neither "R"
// nor "H"; defaults: the first and the last), and the leaving atoms are the first hydrogens
// bonded to head and tail, if any.
//
// Throws zolt::Error "No heavy atoms found in template", "Head/Tail index out of bounds.
// Found {} heavy atoms.", or the bond-index message of check_bond_indices.
PolymerIndices resolve_polymer_indices(const MoleculeTemplate& monomer, std::optional<std::uint64_t> head,
                                       std::optional<std::uint64_t> tail);

// Fills every index of `params` that is still absent (head, tail, head leaving, tail leaving)
// from a resolution; given indices are kept.
void fill_absent_indices(PolymerParams& params, const PolymerIndices& resolved);

// Grows a chain of `params.degree` monomer copies along the head-to-tail line. Copy k
// (res_id k + 1) is the monomer shifted by k T, where T is the head-to-tail vector lengthened
// by 1.54 Å (or (1.54, v.y, v.z) when head and tail lie closer than 0.1 Å), so that each link
// bond, tail of copy k - 1 to head of copy k with order 1.0, is 1.54 Å long. Leaving atoms are
// dropped where monomers join; at the two chain ends they stay, R leaving atoms becoming
// hydrogens. Other R atoms are dropped.
//
// Syndiotactic chains mirror the odd copies, atactic chains each copy with probability one half
// (one draw per copy from the calling thread's generator), in the plane that holds the chain
// axis and is perpendicular to the side direction: the part, normal to the axis, of the vector
// from the head to the mean of the atoms off the head-to-tail backbone path. When the frame is
// undefined (head and tail closer than 0.1 Å, or the side centre on the axis) no copy is
// mirrored.
//
// Positions are the unrelaxed copies; charges and relaxation are the caller's.
// Throws zolt::Error when the degree is 0, when an index of `params` is not smaller than the
// monomer's atom count, or when a bond index is out of range.
MoleculeTemplate grow_chain(const MoleculeTemplate& monomer, const PolymerParams& params);

}  // namespace zolt::construct
