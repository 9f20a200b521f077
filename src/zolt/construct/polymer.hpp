#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// given indices are then ignored (but refused when beyond the heavy atoms). Otherwise `head` and
// `tail` count heavy atoms (neither "R" nor "H"; defaults: the first and the last), and the
// leaving atoms are the first hydrogens bonded to head and tail, if any.
//
// Throws zolt::Error "No heavy atoms found in template", "Head/Tail index out of bounds.
// Found {} heavy atoms.", or the bond-index message of check_bond_indices.
PolymerIndices resolve_polymer_indices(const MoleculeTemplate& monomer, std::optional<std::uint64_t> head,
                                       std::optional<std::uint64_t> tail);

// The attachment atoms (element "R") of a monomer.
std::size_t count_attachment_atoms(const MoleculeTemplate& monomer);
// "A polymer monomer needs exactly two attachment points (head and tail); this one has {n}".
std::string attachment_count_message(std::size_t n);

// Fills every index of `params` that is still absent (head, tail, head leaving, tail leaving)
// from a resolution; given indices are kept.
void fill_absent_indices(PolymerParams& params, const PolymerIndices& resolved);

// Completes a chain description from its monomer, the one rule every builder route follows.
// With all four indices given nothing changes and nullopt comes back. Otherwise the indices are
// resolved (resolve_polymer_indices with the given head and tail, which count heavy atoms), the
// resolved head and tail replace the given ones (they index atoms), and absent leaving atoms are
// filled from the resolution, so joined monomers shed the hydrogens (or R atoms) at their links.
// Throws as resolve_polymer_indices.
std::optional<PolymerIndices> complete_polymer_indices(const MoleculeTemplate& monomer, PolymerParams& params);

// A chain's atoms and bonds before any position is given: copy k (res_id k + 1) of the monomer
// keeps every atom but its leaving atoms where monomers join; at the two chain ends the leaving
// atoms stay, R leaving atoms becoming hydrogens; other R atoms are dropped. Each link bond, tail
// of copy k - 1 to head of copy k, has order 1.0. A monomer with a stereocentre
// (has_stereocentre) is mirrored in the odd copies of syndiotactic chains and in each copy with
// probability one half in atactic chains (one draw per copy from the calling thread's
// generator); copies of other monomers are never mirrored. End groups (params.end_groups) replace the caps at their ends:
// the head group's atoms follow the first copy's, the tail group's the last copy's, in the
// residue of that copy, each bonded by its anchor to the chain's end atom. index_of counts the
// monomer's atoms, then the head group's, then the tail group's (its attachment point absent).
// Every chain atom's chain_site holds its copy k and its index as index_of counts it.
//
// Throws zolt::Error when the degree is 0, when an end group is refused (read_end_group), when
// an index of `params` is not smaller than the monomer's atom count, when one atom is both
// leaving atoms or a leaving atom is also the head or tail, or when a bond index is out of range.
inline constexpr std::size_t kAbsentAtom = static_cast<std::size_t>(-1);
struct ChainLayout {
    MoleculeTemplate chain;
    std::vector<std::vector<std::size_t>> index_of;  // [copy][monomer atom]: chain atom or kAbsentAtom
    std::vector<bool> mirrored;                      // per copy
    std::vector<std::size_t> monomer_of;             // per copy: which monomer (lay_out_sequence)
};
ChainLayout lay_out_chain(const MoleculeTemplate& monomer, const PolymerParams& params);

// One monomer of a chain of several: its molecule, its attachment indices (all four resolved)
// with the chain's tacticity and end groups, and the residue name of its copies (empty keeps the
// molecule's own).
struct ChainMonomer {
    MoleculeTemplate molecule;
    PolymerParams params;
    std::string res_name;
};

// Whether copies of a monomer differ from their mirror images: a backbone atom (head ... tail)
// with four bond partners whose two off-backbone partners head different groups (element by
// element, a few bonds deep). Tacticity mirrors only such copies.
bool has_stereocentre(const MoleculeTemplate& monomer, const PolymerParams& params);

// The chain whose copy k is a copy of monomers[order[k]], laid out as lay_out_chain does for one
// monomer: each link joins the tail of one copy to the head of the next in place of their
// leaving atoms, the first copy keeps its head cap and the last its tail cap (or the end groups
// of the monomers' params take their places), and copy k's atoms carry the residue name of its
// monomer. Tacticity counts only the copies of monomers with a stereocentre: syndiotactic
// mirrors every second of them, atactic each with probability one half (one draw per such copy).
// lay_out_chain(monomer, params) is this with one monomer, its own residue names, and mirroring
// by the same rule. Throws as lay_out_chain, and zolt::Error for an empty order.
ChainLayout lay_out_sequence(const std::vector<ChainMonomer>& monomers, const std::vector<std::size_t>& order);

// Builds a straight chain of `params.degree` monomer copies laid out as above. The backbone continues as
// the monomer's relaxed zig-zag: every rotatable backbone torsion, inside the copies and across
// the links, is trans, and each link bond has the natural length for the two atoms it joins.
// A mirrored copy is the monomer reflected in its backbone plane, which inverts its
// stereocentres and keeps the backbone in place; when that plane is undefined no copy is
// mirrored.
//
// Positions are the unrelaxed copies; charges and relaxation are the caller's.
// Throws as lay_out_chain.
MoleculeTemplate build_straight_chain(const MoleculeTemplate& monomer, const PolymerParams& params);
// The same for a chain of several monomers (lay_out_sequence); each link bond takes the natural
// length of the two atoms it joins.
MoleculeTemplate build_straight_sequence(const std::vector<ChainMonomer>& monomers, const std::vector<std::size_t>& order);

}  // namespace zolt::construct
