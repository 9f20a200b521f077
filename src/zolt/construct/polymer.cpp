#include "zolt/construct/polymer.hpp"

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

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

// The atoms on the bond path from head to tail (breadth-first search from the head), or just
// head and tail when no path joins them.
std::vector<bool> backbone_of(const MoleculeTemplate& mol, std::size_t head, std::size_t tail) {
    const std::size_t n = mol.atoms.size();
    std::vector<std::vector<std::size_t>> neighbours(n);
    for (const Bond& bond : mol.bonds) {
        neighbours[bond.i].push_back(bond.j);
        neighbours[bond.j].push_back(bond.i);
    }
    std::vector<std::size_t> parent(n, kNone);
    std::vector<bool> seen(n, false);
    std::deque<std::size_t> queue{head};
    seen[head] = true;
    bool reached = false;
    while (!queue.empty()) {
        const std::size_t atom = queue.front();
        queue.pop_front();
        if (atom == tail) {
            reached = true;
            break;
        }
        for (std::size_t next : neighbours[atom]) {
            if (seen[next]) continue;
            seen[next] = true;
            parent[next] = atom;
            queue.push_back(next);
        }
    }
    std::vector<bool> backbone(n, false);
    backbone[head] = true;
    backbone[tail] = true;
    if (reached) {
        for (std::size_t atom = tail; atom != head; atom = parent[atom]) backbone[atom] = true;
    }
    return backbone;
}

// Unit normal of the mirror plane through the chain axis, or nullopt when it is undefined.
std::optional<Eigen::Vector3d> mirror_normal(const MoleculeTemplate& mol, std::size_t head, std::size_t tail,
                                             const Eigen::Vector3d& axis_vector) {
    const double d = axis_vector.norm();
    if (d < 0.1) return std::nullopt;
    const std::vector<bool> backbone = backbone_of(mol, head, tail);
    const Eigen::Vector3d& origin = mol.atoms[head].position;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    std::size_t count = 0;
    for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
        if (backbone[i]) continue;
        centre += mol.atoms[i].position;
        ++count;
    }
    centre = count > 0 ? Eigen::Vector3d(centre / static_cast<double>(count)) : Eigen::Vector3d(origin + Eigen::Vector3d::UnitX());
    const Eigen::Vector3d axis = axis_vector / d;
    const Eigen::Vector3d side = centre - origin;
    const Eigen::Vector3d normal = side - side.dot(axis) * axis;
    const double length = normal.norm();
    if (!(length > 1e-6)) return std::nullopt;  // side centre on the axis
    return Eigen::Vector3d(normal / length);
}

}  // namespace

void fill_absent_indices(PolymerParams& params, const PolymerIndices& resolved) {
    if (!params.head_index) params.head_index = resolved.head;
    if (!params.tail_index) params.tail_index = resolved.tail;
    if (!params.head_leaving_index) params.head_leaving_index = resolved.head_leaving;
    if (!params.tail_leaving_index) params.tail_leaving_index = resolved.tail_leaving;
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
    const auto not_h = [](const Atom& atom) { return !is_h(atom); };
    if (r_atoms.size() >= 2 && !monomer.bonds.empty()) {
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

MoleculeTemplate grow_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    const std::size_t n = monomer.atoms.size();
    if (params.degree == 0) throw Error("The degree of a polymer chain must be at least 1");
    check_index("Head", params.head_index.value_or(0), n);
    check_index("Tail", params.tail_index, n);
    check_index("Head leaving", params.head_leaving_index, n);
    check_index("Tail leaving", params.tail_leaving_index, n);
    check_bond_indices(monomer.bonds, n);

    const std::size_t head = params.head_index.value_or(0);
    const std::size_t tail = params.tail_index.value_or(n - 1);
    const auto head_leaving = params.head_leaving_index;
    const auto tail_leaving = params.tail_leaving_index;
    const std::uint64_t last = params.degree - 1;

    const Eigen::Vector3d& origin = monomer.atoms[head].position;
    const Eigen::Vector3d v = monomer.atoms[tail].position - origin;
    const double d = v.norm();
    const Eigen::Vector3d shift = d < 0.1 ? Eigen::Vector3d(1.54, v.y(), v.z()) : Eigen::Vector3d(v * (1.0 + 1.54 / d));

    const Tacticity tacticity = params.tacticity.value_or(Tacticity::Isotactic);
    std::optional<Eigen::Vector3d> normal;
    if (tacticity != Tacticity::Isotactic) normal = mirror_normal(monomer, head, tail, v);

    const std::string hydrogen = "H";
    MoleculeTemplate chain;
    if (params.degree <= std::numeric_limits<std::size_t>::max() / (n + monomer.bonds.size())) {
        chain.atoms.reserve(n * params.degree);
        chain.bonds.reserve(monomer.bonds.size() * params.degree);
    }
    std::vector<std::size_t> index_of(n);
    std::size_t previous_tail = kNone;
    for (std::uint64_t k = 0; k < params.degree; ++k) {
        bool mirrored = false;
        if (tacticity == Tacticity::Syndiotactic) mirrored = k % 2 == 1;
        if (tacticity == Tacticity::Atactic) mirrored = util::uniform01() < 0.5;
        mirrored = mirrored && normal.has_value();
        const Eigen::Vector3d offset = static_cast<double>(k) * shift;

        std::fill(index_of.begin(), index_of.end(), kNone);
        for (std::size_t i = 0; i < n; ++i) {
            const bool leaves_at_head = head_leaving && i == *head_leaving;
            const bool leaves_at_tail = tail_leaving && i == *tail_leaving;
            if ((leaves_at_head && k > 0) || (leaves_at_tail && k < last)) continue;
            const Atom& source = monomer.atoms[i];
            // An R atom survives only as a leaving atom at a chain end, where it caps the chain.
            const bool r_atom = is_r(source);
            if (r_atom && !((leaves_at_head && k == 0) || (leaves_at_tail && k == last))) continue;
            Atom atom;
            atom.res_name = source.res_name;
            atom.element = r_atom ? hydrogen : source.element;
            atom.atom_type = r_atom ? hydrogen : source.atom_type;
            atom.charge = source.charge;
            atom.formal_charge = source.formal_charge;
            atom.id = chain.atoms.size();
            atom.res_id = k + 1;
            if (mirrored) {
                const Eigen::Vector3d s = source.position - origin;
                atom.position = origin + offset + s - 2.0 * normal->dot(s) * *normal;
            } else {
                atom.position = source.position + offset;
            }
            index_of[i] = chain.atoms.size();
            chain.atoms.push_back(std::move(atom));
        }
        for (const Bond& bond : monomer.bonds) {
            if (index_of[bond.i] == kNone || index_of[bond.j] == kNone) continue;
            chain.bonds.push_back(Bond{index_of[bond.i], index_of[bond.j], bond.order});
        }
        if (k > 0 && previous_tail != kNone && index_of[head] != kNone) {
            chain.bonds.push_back(Bond{previous_tail, index_of[head], 1.0});
        }
        previous_tail = index_of[tail];
    }
    return chain;
}

}  // namespace zolt::construct
