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
    for (const Bond& bond : mol.bonds) {
        if (bond.i == atom && accept(mol.atoms[bond.j])) return bond.j;
        if (bond.j == atom && accept(mol.atoms[bond.i])) return bond.i;
    }
    return std::nullopt;
}

bool is_r(const Atom& atom) { return atom.element == "R"; }
bool is_h(const Atom& atom) { return atom.element == "H"; }

void check_index(const char* what, std::optional<std::uint64_t> index, std::size_t n_atoms) {
    if (index && *index >= n_atoms) {
        throw Error(fmt::format("{} index {} is out of range: the monomer has {} atoms", what, *index, n_atoms));
    }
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
    const PolymerIndices resolved = resolve_polymer_indices(monomer, params.head_index, params.tail_index);
    params.head_index = resolved.head;
    params.tail_index = resolved.tail;
    fill_absent_indices(params, resolved);
    return resolved;
}

PolymerIndices resolve_polymer_indices(const MoleculeTemplate& monomer, std::optional<std::uint64_t> head,
                                       std::optional<std::uint64_t> tail) {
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
    if (r_atoms.size() == 2 && !monomer.bonds.empty()) {
        const auto head_atom = first_partner(monomer, r_atoms[0], not_h);
        const auto tail_atom = first_partner(monomer, r_atoms[1], not_h);
        if (head_atom && tail_atom) return PolymerIndices{r_atoms[0], *head_atom, *tail_atom, r_atoms[1]};
    }
    if (heavy.empty()) throw Error("No heavy atoms found in template");
    const std::uint64_t h = head.value_or(0);
    const std::uint64_t t = tail.value_or(heavy.size() - 1);
    if (h >= heavy.size() || t >= heavy.size()) {
        throw Error(fmt::format("Head/Tail index out of bounds. Found {} heavy atoms.", heavy.size()));
    }
    PolymerIndices out;
    out.head = heavy[h];
    out.tail = heavy[t];
    out.head_leaving = first_partner(monomer, out.head, is_h);
    out.tail_leaving = first_partner(monomer, out.tail, is_h);
    return out;
}

ChainLayout lay_out_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    const std::size_t n = monomer.atoms.size();
    if (params.degree == 0) throw Error("The degree of a polymer chain must be at least 1");
    check_index("Head", params.head_index.value_or(0), n);
    check_index("Tail", params.tail_index, n);
    check_index("Head leaving", params.head_leaving_index, n);
    check_index("Tail leaving", params.tail_leaving_index, n);
    check_bond_indices(monomer.bonds, n);
    const ChainEnds ends = ChainEnds::of(params, false);

    const std::size_t head = params.head_index.value_or(0);
    const std::size_t tail = params.tail_index.value_or(n - 1);
    const auto head_leaving = params.head_leaving_index;
    const auto tail_leaving = params.tail_leaving_index;
    // Each monomer bonds to the next from its tail to the next one's head, in place of the
    // leaving atoms: one atom cannot leave at both ends, nor leave and stay.
    if (head_leaving && tail_leaving && *head_leaving == *tail_leaving) {
        throw Error(fmt::format("Atom {} is both the head and the tail leaving atom; a chain needs two leaving atoms",
                                *head_leaving));
    }
    for (const auto leaving : {head_leaving, tail_leaving}) {
        if (leaving && (*leaving == head || *leaving == tail)) {
            throw Error(fmt::format("Atom {} is a leaving atom and an attachment atom (head {}, tail {})", *leaving, head,
                                    tail));
        }
    }
    const std::uint64_t last = params.degree - 1;
    const Tacticity tacticity = params.tacticity.value_or(Tacticity::Isotactic);
    const std::size_t head_group_size = ends.head ? ends.head->molecule.atoms.size() : 0;
    const std::size_t extended = n + head_group_size + (ends.tail ? ends.tail->molecule.atoms.size() : 0);

    const std::string hydrogen = "H";
    ChainLayout layout;
    MoleculeTemplate& chain = layout.chain;
    if (params.degree <= std::numeric_limits<std::size_t>::max() / (n + monomer.bonds.size() + 1)) {
        chain.atoms.reserve(n * params.degree);
        chain.bonds.reserve(monomer.bonds.size() * params.degree);
        layout.index_of.reserve(params.degree);
    }
    const auto add_atom = [&](const Atom& source, bool as_hydrogen, std::uint64_t res_id, const std::string& res_name,
                              std::size_t unit_atom) {
        Atom atom;
        atom.chain_site.unit = static_cast<std::uint32_t>(res_id - 1);
        atom.chain_site.atom = static_cast<std::uint32_t>(unit_atom);
        atom.res_name = res_name;
        atom.element = as_hydrogen ? hydrogen : source.element;
        atom.atom_type = as_hydrogen ? hydrogen : source.atom_type;
        atom.charge = source.charge;
        atom.formal_charge = source.formal_charge;
        atom.id = chain.atoms.size();
        atom.res_id = res_id;
        chain.atoms.push_back(std::move(atom));
        return chain.atoms.size() - 1;
    };
    // The atoms of an end group but its attachment point, joined to chain atom `end_atom`.
    const auto add_end_group = [&](const EndGroup& group, std::size_t offset, std::vector<std::size_t>& index_of,
                                   std::size_t end_atom, std::uint64_t res_id) {
        const auto& atoms = group.molecule.atoms;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            if (i != group.attachment) {
                index_of[offset + i] = add_atom(atoms[i], false, res_id, monomer.atoms[head].res_name, offset + i);
            }
        }
        for (const Bond& bond : group.molecule.bonds) {
            if (bond.i == group.attachment || bond.j == group.attachment) continue;
            chain.bonds.push_back(Bond{index_of[offset + bond.i], index_of[offset + bond.j], bond.order});
        }
        if (end_atom != kAbsentAtom) chain.bonds.push_back(Bond{index_of[offset + group.anchor], end_atom, group.bond_order});
    };
    std::size_t previous_tail = kAbsentAtom;
    for (std::uint64_t k = 0; k < params.degree; ++k) {
        bool mirrored = false;
        if (tacticity == Tacticity::Syndiotactic) mirrored = k % 2 == 1;
        if (tacticity == Tacticity::Atactic) mirrored = util::uniform01() < 0.5;
        layout.mirrored.push_back(mirrored);

        std::vector<std::size_t>& index_of = layout.index_of.emplace_back(extended, kAbsentAtom);
        for (std::size_t i = 0; i < n; ++i) {
            const bool leaves_at_head = head_leaving && i == *head_leaving;
            const bool leaves_at_tail = tail_leaving && i == *tail_leaving;
            // An end group takes the place of the cap at its end.
            if ((leaves_at_head && (k > 0 || ends.head)) || (leaves_at_tail && (k < last || ends.tail))) continue;
            const Atom& source = monomer.atoms[i];
            // An R atom survives only as a leaving atom at a chain end, where it caps the chain.
            const bool r_atom = is_r(source);
            if (r_atom && !((leaves_at_head && k == 0) || (leaves_at_tail && k == last))) continue;
            index_of[i] = add_atom(source, r_atom, k + 1, source.res_name, i);
        }
        for (const Bond& bond : monomer.bonds) {
            if (index_of[bond.i] == kAbsentAtom || index_of[bond.j] == kAbsentAtom) continue;
            chain.bonds.push_back(Bond{index_of[bond.i], index_of[bond.j], bond.order});
        }
        if (k > 0 && previous_tail != kAbsentAtom && index_of[head] != kAbsentAtom) {
            chain.bonds.push_back(Bond{previous_tail, index_of[head], 1.0});
        }
        if (k == 0 && ends.head) add_end_group(*ends.head, n, index_of, index_of[head], k + 1);
        if (k == last && ends.tail) add_end_group(*ends.tail, n + head_group_size, index_of, index_of[tail], k + 1);
        previous_tail = index_of[tail];
    }
    return layout;
}

MoleculeTemplate build_straight_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    ChainLayout layout = lay_out_chain(monomer, params);
    const MonomerUnit unit = MonomerUnit::from(monomer, params);
    const std::vector<Eigen::Vector3d> plain = unit.with_end_groups(unit.zigzag);
    const std::vector<Eigen::Vector3d> mirror = unit.mirrored.empty() ? plain : unit.with_end_groups(unit.mirrored);
    CopyFrame frame;
    const std::vector<Eigen::Vector3d>* previous = nullptr;
    for (std::size_t k = 0; k < layout.index_of.size(); ++k) {
        const bool mirrored = layout.mirrored[k] && !unit.mirrored.empty();
        const std::vector<Eigen::Vector3d>& shape = mirrored ? mirror : plain;
        if (previous != nullptr) frame = unit.next_frame(frame, *previous, shape, kTrans);
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const std::size_t a = layout.index_of[k][i];
            if (a != kAbsentAtom) layout.chain.atoms[a].position = frame.apply(shape[i]);
        }
        previous = &shape;
    }
    return std::move(layout.chain);
}

}  // namespace zolt::construct
