/*
 * Joins copies of one or more monomers into a polymer chain, first as a bonded graph and then with
 * straight-chain positions. The head, tail and leaving atoms of a monomer are found by
 * resolve_polymer_indices and stored in its params by complete_polymer_indices. lay_out_sequence
 * then writes atoms and bonds copy by copy and records in index_of where each monomer atom went,
 * and build_straight_sequence uses that record to place the copies, each in a frame derived from
 * the one before. The single-monomer functions call the sequence versions with an order of zeros.
 */
#include "zolt/construct/polymer.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zolt/construct/chain_geometry.hpp"
#include "zolt/construct/end_group.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

// The partner of `atom` in the first bond (in bond order) whose partner satisfies `accept`.
template <typename Accept>
std::optional<std::uint64_t> first_partner(const MoleculeTemplate& mol, std::uint64_t atom, Accept accept) {
    // Bonds are undirected here, so the atom may stand at either end. The ends index `atoms`
    // unchecked; check_bond_indices has to run before.
    for (const Bond& bond : mol.bonds) {
        if (bond.i == atom && accept(mol.atoms[bond.j])) return bond.j;
        if (bond.j == atom && accept(mol.atoms[bond.i])) return bond.i;
    }
    return std::nullopt;
}

bool is_r(const Atom& atom) { return atom.element == "R"; }
bool is_h(const Atom& atom) { return atom.element == "H"; }

// An absent index passes, since a monomer need not have leaving atoms.
void check_index(const char* what, std::optional<std::uint64_t> index, std::size_t n_atoms) {
    if (index && *index >= n_atoms) {
        throw Error(fmt::format("{} index {} is out of range: the monomer has {} atoms", what, *index, n_atoms));
    }
}

// Branches that first differ five bonds below their first atoms count as equal. The limit also
// ends the walk in rings, where `from` only prevents stepping straight back.
constexpr int kSignatureDepth = 4;  // bonds a branch comparison looks down

// The elements of the branch that starts at `atom` (coming from `from`), `depth` bonds deep, as
// a canonical text: the atom's element, then its sub-branches sorted.
std::string branch_signature(const MoleculeTemplate& mol, const std::vector<std::vector<std::size_t>>& neighbours,
                             std::size_t atom, std::size_t from, int depth) {
    // A methyl carbon reached from the backbone gives "C(H(),H(),H(),)". An atom at the depth
    // limit gives its bare element, without brackets.
    std::string out = mol.atoms[atom].element;
    if (depth == 0) return out;
    std::vector<std::string> subs;
    for (const std::size_t next : neighbours[atom]) {
        if (next != from) subs.push_back(branch_signature(mol, neighbours, next, atom, depth - 1));
    }
    // Sorting makes the text independent of the order in which bonds are listed, so equal branches
    // compare equal.
    std::sort(subs.begin(), subs.end());
    out += "(";
    for (const std::string& sub : subs) out += sub + ",";
    return out + ")";
}

}  // namespace

std::size_t count_attachment_atoms(const MoleculeTemplate& monomer) {
    return static_cast<std::size_t>(std::count_if(monomer.atoms.begin(), monomer.atoms.end(), is_r));
}

std::string attachment_count_message(std::size_t n) {
    return fmt::format("A polymer monomer needs exactly two attachment points (head and tail); this one has {}", n);
}

void fill_absent_indices(PolymerParams& params, const PolymerIndices& resolved) {
    if (!params.head_index) params.head_index = resolved.head;
    if (!params.tail_index) params.tail_index = resolved.tail;
    if (!params.head_leaving_index) params.head_leaving_index = resolved.head_leaving;
    if (!params.tail_leaving_index) params.tail_leaving_index = resolved.tail_leaving;
}

std::optional<PolymerIndices> complete_polymer_indices(const MoleculeTemplate& monomer, PolymerParams& params) {
    if (params.head_index && params.tail_index && params.head_leaving_index && params.tail_leaving_index) {
        return std::nullopt;
    }
    // The given head and tail are read as heavy-atom counts only on this path; when all four
    // indices are present they are taken as atom indices already.
    const PolymerIndices resolved = resolve_polymer_indices(monomer, params.head_index, params.tail_index);
    // Assigned even where a value was given, because the meaning changes: in a monomer listed C,
    // H, H, C, a tail of 1 (the second heavy atom) becomes atom 3. fill_absent_indices alone would
    // keep the 1.
    params.head_index = resolved.head;
    params.tail_index = resolved.tail;
    fill_absent_indices(params, resolved);
    return resolved;
}

PolymerIndices resolve_polymer_indices(const MoleculeTemplate& monomer, std::optional<std::uint64_t> head,
                                       std::optional<std::uint64_t> tail) {
    // Has to precede first_partner, which uses the bond ends as atom indices.
    check_bond_indices(monomer.bonds, monomer.atoms.size());
    std::vector<std::uint64_t> r_atoms;
    std::vector<std::uint64_t> heavy;
    for (std::size_t i = 0; i < monomer.atoms.size(); ++i) {
        if (is_r(monomer.atoms[i])) r_atoms.push_back(i);
        else if (!is_h(monomer.atoms[i])) heavy.push_back(i);
    }
    // One R atom, or three and more, leave a chain with dangling or missing links.
    if (r_atoms.size() == 1 || r_atoms.size() > 2) throw Error(attachment_count_message(r_atoms.size()));
    // Given indices count heavy atoms, also where the attachment atoms decide the ends.
    if ((head && *head >= heavy.size()) || (tail && *tail >= heavy.size())) {
        throw Error(fmt::format("Head/Tail index out of bounds. Found {} heavy atoms.", heavy.size()));
    }
    const auto not_h = [](const Atom& atom) { return !is_h(atom); };
    // For atoms R, C, C, R bonded in a row this gives head leaving 0, head 1, tail 2 and tail
    // leaving 3. If there are no bonds, or an R atom has no partner but hydrogen, the heavy-atom
    // rule below decides instead.
    if (r_atoms.size() == 2 && !monomer.bonds.empty()) {
        const auto head_atom = first_partner(monomer, r_atoms[0], not_h);
        const auto tail_atom = first_partner(monomer, r_atoms[1], not_h);
        if (head_atom && tail_atom) return PolymerIndices{r_atoms[0], *head_atom, *tail_atom, r_atoms[1]};
    }
    if (heavy.empty()) throw Error("No heavy atoms found in template");
    // Positions in `heavy`, not atom indices; the translation follows below.
    const std::uint64_t h = head.value_or(0);
    const std::uint64_t t = tail.value_or(heavy.size() - 1);
    if (h >= heavy.size() || t >= heavy.size()) {
        throw Error(fmt::format("Head/Tail index out of bounds. Found {} heavy atoms.", heavy.size()));
    }
    PolymerIndices out;
    out.head = heavy[h];
    out.tail = heavy[t];
    // Stays absent when no hydrogen is bonded there; the layout then drops nothing at that end.
    out.head_leaving = first_partner(monomer, out.head, is_h);
    out.tail_leaving = first_partner(monomer, out.tail, is_h);
    return out;
}

bool has_stereocentre(const MoleculeTemplate& monomer, const PolymerParams& params) {
    const std::size_t n = monomer.atoms.size();
    const auto neighbours = bond_partners(monomer.bonds, n);
    const std::size_t head = params.head_index.value_or(0);
    const std::size_t tail = params.tail_index.value_or(n - 1);
    // Also catches a monomer without atoms: `n - 1` wraps round there, but head 0 is already not
    // smaller than n.
    if (head >= n || tail >= n) return false;
    const std::vector<std::size_t> backbone = bond_path(neighbours, head, tail);
    std::vector<char> on_backbone(n, 0);
    for (const std::size_t b : backbone) on_backbone[b] = 1;
    // The leaving atoms stand where the neighbouring copies attach, so they count as chain
    // directions, not as side groups. Without this the end atoms of the backbone would show three
    // sides and never qualify.
    for (const auto leaving : {params.head_leaving_index, params.tail_leaving_index}) {
        if (leaving && *leaving < n) on_backbone[*leaving] = 1;
    }
    for (const std::size_t b : backbone) {
        // In a propylene unit the CH2 carbon has two equal sides, H and H, while the other carbon
        // has H and CH3, whose signatures differ, so the unit counts as having a stereocentre.
        if (neighbours[b].size() != 4) continue;
        std::vector<std::size_t> sides;
        for (const std::size_t a : neighbours[b]) {
            if (!on_backbone[a]) sides.push_back(a);
        }
        if (sides.size() == 2 && branch_signature(monomer, neighbours, sides[0], b, kSignatureDepth) !=
                                     branch_signature(monomer, neighbours, sides[1], b, kSignatureDepth)) {
            return true;
        }
    }
    return false;
}

ChainLayout lay_out_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    if (params.degree == 0) throw Error("The degree of a polymer chain must be at least 1");
    // The empty residue name makes the copies keep the names of the monomer's own atoms.
    const std::vector<ChainMonomer> one{ChainMonomer{monomer, params, {}}};
    return lay_out_sequence(one, std::vector<std::size_t>(params.degree, 0));
}

ChainLayout lay_out_sequence(const std::vector<ChainMonomer>& monomers, const std::vector<std::size_t>& order) {
    if (order.empty()) throw Error("The degree of a polymer chain must be at least 1");
    // Per monomer: its attachment atoms, checked, and whether tacticity mirrors it.
    struct Resolved {
        std::size_t head = 0, tail = 0;
        std::optional<std::uint64_t> head_leaving, tail_leaving;
        bool stereo = false;
    };
    std::vector<Resolved> resolved;
    for (const ChainMonomer& m : monomers) {
        const std::size_t n = m.molecule.atoms.size();
        const PolymerParams& params = m.params;
        // Passing the default 0 instead of an absent index refuses a monomer without atoms here,
        // before `n - 1` below could wrap round.
        check_index("Head", params.head_index.value_or(0), n);
        check_index("Tail", params.tail_index, n);
        check_index("Head leaving", params.head_leaving_index, n);
        check_index("Tail leaving", params.tail_leaving_index, n);
        check_bond_indices(m.molecule.bonds, n);
        Resolved r{params.head_index.value_or(0), params.tail_index.value_or(n - 1), params.head_leaving_index,
                   params.tail_leaving_index, false};
        // Each monomer bonds to the next from its tail to the next one's head, in place of the
        // leaving atoms: one atom cannot leave at both ends, nor leave and stay.
        if (r.head_leaving && r.tail_leaving && *r.head_leaving == *r.tail_leaving) {
            throw Error(fmt::format("Atom {} is both the head and the tail leaving atom; a chain needs two leaving atoms",
                                    *r.head_leaving));
        }
        for (const auto leaving : {r.head_leaving, r.tail_leaving}) {
            if (leaving && (*leaving == r.head || *leaving == r.tail)) {
                throw Error(fmt::format("Atom {} is a leaving atom and an attachment atom (head {}, tail {})", *leaving,
                                        r.head, r.tail));
            }
        }
        r.stereo = has_stereocentre(m.molecule, params);
        resolved.push_back(r);
    }
    // Must come before the order is used to index `monomers`, which starts with its first entry
    // just below.
    for (const std::size_t m : order) {
        if (m >= monomers.size()) throw InternalFault(fmt::format("monomer {} of a sequence out of range", m));
    }
    const std::uint64_t degree = order.size();
    const std::uint64_t last = degree - 1;
    // End groups and tacticity are read from the monomer of the first copy and hold for the whole
    // chain; the other monomers' params contribute only their indices.
    const PolymerParams& chain_params = monomers[order.front()].params;
    // The layout needs only the bonded graph of the groups, so no coordinates are asked for.
    const ChainEnds ends = ChainEnds::of(chain_params, false);
    const Tacticity tacticity = chain_params.tacticity.value_or(Tacticity::Isotactic);
    const std::size_t head_group_size = ends.head ? ends.head->molecule.atoms.size() : 0;
    const std::size_t tail_group_size = ends.tail ? ends.tail->molecule.atoms.size() : 0;

    const std::string hydrogen = "H";
    ChainLayout layout;
    MoleculeTemplate& chain = layout.chain;
    const std::size_t first_size = monomers[order.front()].molecule.atoms.size();
    const std::size_t first_bonds = monomers[order.front()].molecule.bonds.size();
    // Guards the products below against overflow; for a huge degree only the reserve is skipped.
    // The sizes are those of the first monomer, so with several monomers this is an estimate.
    if (degree <= std::numeric_limits<std::size_t>::max() / (first_size + first_bonds + 1)) {
        chain.atoms.reserve(first_size * degree);
        chain.bonds.reserve(first_bonds * degree);
        layout.index_of.reserve(degree);
    }
    const auto add_atom = [&](const Atom& source, bool as_hydrogen, std::uint64_t res_id, const std::string& res_name,
                              std::size_t unit_atom) {
        Atom atom;
        // Residue ids count from 1, units and `order` from 0.
        atom.chain_site.unit = static_cast<std::uint32_t>(res_id - 1);
        atom.chain_site.atom = static_cast<std::uint32_t>(unit_atom);
        atom.chain_site.monomer = static_cast<std::uint32_t>(order[res_id - 1]);
        atom.res_name = res_name;
        // A cap made from an R atom changes both element and type but keeps the charges of its
        // source.
        atom.element = as_hydrogen ? hydrogen : source.element;
        atom.atom_type = as_hydrogen ? hydrogen : source.atom_type;
        atom.charge = source.charge;
        atom.formal_charge = source.formal_charge;
        // The id is the atom's position in the chain, so it has to be read before the push.
        atom.id = chain.atoms.size();
        atom.res_id = res_id;
        chain.atoms.push_back(std::move(atom));
        return chain.atoms.size() - 1;
    };
    // The atoms of an end group but its attachment point, joined to chain atom `end_atom`.
    const auto add_end_group = [&](const EndGroup& group, std::size_t offset, std::vector<std::size_t>& index_of,
                                   std::size_t end_atom, std::uint64_t res_id, const std::string& res_name) {
        const auto& atoms = group.molecule.atoms;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            // The attachment point keeps its slot, left at kAbsentAtom, so that the slots after it
            // still match the group's own atom numbers.
            if (i != group.attachment) index_of[offset + i] = add_atom(atoms[i], false, res_id, res_name, offset + i);
        }
        for (const Bond& bond : group.molecule.bonds) {
            if (bond.i == group.attachment || bond.j == group.attachment) continue;
            chain.bonds.push_back(Bond{index_of[offset + bond.i], index_of[offset + bond.j], bond.order});
        }
        // Restores the bond that was skipped with the attachment point, now from the anchor to the
        // chain and with its original order.
        if (end_atom != kAbsentAtom) chain.bonds.push_back(Bond{index_of[offset + group.anchor], end_atom, group.bond_order});
    };
    std::size_t previous_tail = kAbsentAtom;
    std::uint64_t stereo_copies = 0;
    for (std::uint64_t k = 0; k < degree; ++k) {
        const ChainMonomer& monomer = monomers[order[k]];
        const Resolved& r = resolved[order[k]];
        const std::size_t n = monomer.molecule.atoms.size();
        bool mirrored = false;
        if (r.stereo) {
            // Counts copies with a stereocentre, not positions: in S M S S with only S
            // stereogenic, the copy at k = 2 is mirrored and those at 0 and 3 are not.
            if (tacticity == Tacticity::Syndiotactic) mirrored = stereo_copies % 2 == 1;
            if (tacticity == Tacticity::Atactic) mirrored = util::uniform01() < 0.5;
            ++stereo_copies;
        }
        layout.mirrored.push_back(mirrored);
        layout.monomer_of.push_back(order[k]);

        // Every copy gets slots for both groups, though only the end copies fill them. With 10
        // monomer atoms, a head group of 4 and a tail group of 3, the groups start at slots 10 and
        // 14.
        std::vector<std::size_t>& index_of = layout.index_of.emplace_back(n + head_group_size + tail_group_size, kAbsentAtom);
        for (std::size_t i = 0; i < n; ++i) {
            // In a chain of three without end groups, copy 0 loses its tail leaving atom, copy 1
            // both and copy 2 its head leaving atom. At degree 1 the single copy is first and last
            // at once and keeps both.
            const bool leaves_at_head = r.head_leaving && i == *r.head_leaving;
            const bool leaves_at_tail = r.tail_leaving && i == *r.tail_leaving;
            // An end group takes the place of the cap at its end.
            if ((leaves_at_head && (k > 0 || ends.head)) || (leaves_at_tail && (k < last || ends.tail))) continue;
            const Atom& source = monomer.molecule.atoms[i];
            // An R atom survives only as a leaving atom at a chain end, where it caps the chain.
            const bool r_atom = is_r(source);
            if (r_atom && !((leaves_at_head && k == 0) || (leaves_at_tail && k == last))) continue;
            index_of[i] = add_atom(source, r_atom, k + 1, monomer.res_name.empty() ? source.res_name : monomer.res_name, i);
        }
        for (const Bond& bond : monomer.molecule.bonds) {
            // A bond to a dropped atom goes with it; the link bond or the end group's bond takes
            // its place.
            if (index_of[bond.i] == kAbsentAtom || index_of[bond.j] == kAbsentAtom) continue;
            chain.bonds.push_back(Bond{index_of[bond.i], index_of[bond.j], bond.order});
        }
        // The head or tail is absent when it is itself an R atom, since those are dropped; no link
        // is written then.
        if (k > 0 && previous_tail != kAbsentAtom && index_of[r.head] != kAbsentAtom) {
            chain.bonds.push_back(Bond{previous_tail, index_of[r.head], 1.0});
        }
        const std::string& group_residue =
            monomer.res_name.empty() ? monomer.molecule.atoms[r.head].res_name : monomer.res_name;
        // The head group is written before the tail group, also when both belong to the same copy,
        // and after the monomer's own bonds, when the end atom's chain index is known.
        if (k == 0 && ends.head) add_end_group(*ends.head, n, index_of, index_of[r.head], k + 1, group_residue);
        if (k == last && ends.tail) {
            add_end_group(*ends.tail, n + head_group_size, index_of, index_of[r.tail], k + 1, group_residue);
        }
        // Set last, since the link above still needs the tail of the copy before.
        previous_tail = index_of[r.tail];
    }
    return layout;
}

MoleculeTemplate build_straight_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    if (params.degree == 0) throw Error("The degree of a polymer chain must be at least 1");
    const std::vector<ChainMonomer> one{ChainMonomer{monomer, params, {}}};
    return build_straight_sequence(one, std::vector<std::size_t>(params.degree, 0));
}

MoleculeTemplate build_straight_sequence(const std::vector<ChainMonomer>& monomers, const std::vector<std::size_t>& order) {
    // Runs first because it checks the indices and the order that the shapes and the loop below
    // rely on.
    ChainLayout layout = lay_out_sequence(monomers, order);
    // Per monomer: its unit and the shapes of a plain and a mirrored copy, end groups placed.
    struct Shapes {
        MonomerUnit unit;
        std::vector<Eigen::Vector3d> plain, mirror;
    };
    std::vector<Shapes> shapes;
    shapes.reserve(monomers.size());
    for (const ChainMonomer& m : monomers) {
        Shapes s{MonomerUnit::from(m.molecule, m.params), {}, {}};
        s.plain = s.unit.with_end_groups(s.unit.zigzag);
        // An empty `mirrored` means that no reflection is available, so the plain shape stands in;
        // the loop makes the same test before choosing a shape.
        s.mirror = s.unit.mirrored.empty() ? s.plain : s.unit.with_end_groups(s.unit.mirrored);
        shapes.push_back(std::move(s));
    }
    CopyFrame frame;
    // Both pointers refer into `shapes`, which must not grow or move once the loop has begun.
    const std::vector<Eigen::Vector3d>* previous = nullptr;
    const MonomerUnit* previous_unit = nullptr;
    for (std::size_t k = 0; k < layout.index_of.size(); ++k) {
        const Shapes& s = shapes[layout.monomer_of[k]];
        const bool mirrored = layout.mirrored[k] && !s.unit.mirrored.empty();
        const std::vector<Eigen::Vector3d>& shape = mirrored ? s.mirror : s.plain;
        // Each frame builds on the one before, so the copies have to be visited in chain order.
        // The first copy keeps the default frame.
        if (previous != nullptr) frame = next_frame(*previous_unit, frame, *previous, s.unit, shape, kTrans);
        for (std::size_t i = 0; i < shape.size(); ++i) {
            // The shape and index_of share one numbering: monomer atoms, then head group, then
            // tail group. Slots without a chain atom, such as leaving atoms at a link or group
            // atoms in middle copies, are passed over.
            const std::size_t a = layout.index_of[k][i];
            if (a != kAbsentAtom) layout.chain.atoms[a].position = frame.apply(shape[i]);
        }
        previous = &shape;
        previous_unit = &s.unit;
    }
    // The explicit move is needed because `chain` is a member of a local, which a plain return
    // would copy.
    return std::move(layout.chain);
}

}  // namespace zolt::construct
