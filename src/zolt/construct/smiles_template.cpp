#include "zolt/construct/smiles_template.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "zolt/construct/smiles_reader.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"
#include "zolt/util/text.hpp"

namespace zolt::construct {
namespace {

// String atoms alternate this far below and above the x axis (Å). A chain that starts straight
// meets the coordinate generator at a saddle: three collinear atoms feel no sideways force, and
// hydrogens placed in the plane the chain has to bend in hold it straight. The zig-zag starts
// every chain bent by about 113 degrees, in the x-z plane, across the +-y hydrogens.
constexpr double kZigZag = 0.5;

struct StringAtom {
    std::string element;
    bool aromatic = false;
    int hydrogens = 0;  // explicit bracket count, used when 1..4
    float formal_charge = 0.0f;
};

StringAtom describe(const SmilesAtom& atom) {
    StringAtom out;
    auto capitalised = [](std::string symbol) {
        symbol[0] = static_cast<char>(symbol[0] - 'a' + 'A');
        return symbol;
    };
    switch (atom.kind) {
        case SmilesAtomKind::Star:
            out.element = "R";
            break;
        case SmilesAtomKind::Aliphatic:
            out.element = atom.symbol;
            break;
        case SmilesAtomKind::Aromatic:
            out.element = capitalised(atom.symbol);
            out.aromatic = true;
            break;
        case SmilesAtomKind::Bracket:
            if (atom.symbol == "*") {
                out.element = "R";
            } else if (atom.symbol[0] >= 'a' && atom.symbol[0] <= 'z') {
                out.element = capitalised(atom.symbol);
                out.aromatic = true;
            } else {
                out.element = atom.symbol;
            }
            if (atom.hydrogens && *atom.hydrogens >= 1 && *atom.hydrogens <= 4) out.hydrogens = *atom.hydrogens;
            if (atom.charge && *atom.charge >= -4 && *atom.charge <= 4) out.formal_charge = *atom.charge;
            break;
    }
    return out;
}

double bond_order(SmilesBondKind kind, bool both_aromatic) {
    switch (kind) {
        case SmilesBondKind::Elided: return both_aromatic ? 1.5 : 1.0;
        case SmilesBondKind::Double: return 2.0;
        case SmilesBondKind::Triple: return 3.0;
        case SmilesBondKind::Aromatic: return 1.5;
        case SmilesBondKind::Single:
        case SmilesBondKind::Quadruple:
        case SmilesBondKind::Up:
        case SmilesBondKind::Down: break;
    }
    return 1.0;
}

int valence(const std::string& element, float formal_charge) {
    const std::string upper = util::ascii_upper(element);
    if (upper == "C") return 4;
    if (upper == "F" || upper == "H" || upper == "I" || upper == "CL" || upper == "BR") return 1;
    if (upper == "N" || upper == "P") return formal_charge > 0.5f ? 4 : 3;
    if (upper == "O" || upper == "S") return 2;
    return 0;
}

// round(x) half away from zero, saturated to the 32-bit range.
std::int32_t saturating_round(double x) {
    const double r = std::round(x);
    if (std::isnan(r)) return 0;
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

Atom make_atom(std::string element, std::uint64_t id, float formal_charge, const Eigen::Vector3d& position) {
    Atom atom;
    atom.res_name = "MOL";
    atom.atom_type = element;
    atom.element = std::move(element);
    atom.id = id;
    atom.res_id = 0;
    atom.position = position;
    atom.charge = 0.0;
    atom.formal_charge = formal_charge;
    return atom;
}

// Start positions of the string atoms before their random shake. The atoms outside parentheses
// (the main chain) step 1.5 Å along +x in string order, zig-zagging below and above the axis. A
// branch leaves its atom at right angles to the way that atom's own chain runs (+x for the main
// chain): its first branch along +y, then -y, +z, -z; within a branch each atom steps 1.5 Å on
// from the one before it. Laid out this way, a long branched chain starts as long as it is, with
// its side groups beside it rather than crowded between its backbone atoms.
std::vector<Eigen::Vector3d> start_layout(std::string_view smiles, const std::vector<SmilesAtom>& graph) {
    const std::size_t n = graph.size();
    const Eigen::Vector3d axes[6] = {Eigen::Vector3d::UnitY(), -Eigen::Vector3d::UnitY(), -Eigen::Vector3d::UnitZ(),
                                     Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitX(), -Eigen::Vector3d::UnitX()};
    std::vector<Eigen::Vector3d> position(n), direction(n, Eigen::Vector3d::UnitX());
    std::vector<std::size_t> depth(n, 0), branches(n, 0), main_index(n, 0);
    std::size_t open = 0, at = 0, main_chain = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // Parentheses never occur inside an atom, so the depth is the count of "(" less ")" before it.
        for (; at < graph[k].position && at < smiles.size(); ++at) {
            if (smiles[at] == '(') ++open;
            else if (smiles[at] == ')' && open > 0) --open;
        }
        depth[k] = open;
        // The bond to the atom written before it comes first in an atom's bond list.
        const bool has_parent = !graph[k].bonds.empty() && graph[k].bonds.front().partner < k;
        const std::size_t parent = has_parent ? graph[k].bonds.front().partner : k;
        if (open == 0 || !has_parent) {
            const double zig = main_chain % 2 == 0 ? -kZigZag : kZigZag;
            position[k] = Eigen::Vector3d(1.5 * static_cast<double>(main_chain), 0.0, zig);
            main_index[k] = main_chain++;
            continue;
        }
        if (depth[parent] < open) {
            // The first atom of a branch: the next free direction across its parent's chain.
            std::size_t found = 0;
            const bool flip = depth[parent] == 0 && main_index[parent] % 2 == 1;
            for (const Eigen::Vector3d& axis : axes) {
                if (axis.cwiseAbs() == direction[parent].cwiseAbs()) continue;
                if (found++ == branches[parent] % 4) {
                    direction[k] = flip ? Eigen::Vector3d(-axis) : axis;
                    break;
                }
            }
            ++branches[parent];
        } else {
            direction[k] = direction[parent];
        }
        position[k] = position[parent] + 1.5 * direction[k];
    }
    return position;
}

}  // namespace

MoleculeTemplate smiles_to_graph_template(std::string_view smiles) {
    const std::vector<SmilesAtom> graph = read_smiles(smiles);
    const std::size_t n = graph.size();
    // Every pair of an atom's neighbours is an angle term: an atom with hundreds of branches
    // would cost the square of their number and has no geometry to find.
    for (const SmilesAtom& atom : graph) {
        if (atom.bonds.size() > kMaxBondedNeighbours) {
            throw Error(fmt::format("The atom \"{}\" at position {} of the SMILES has {} bonded neighbours; a molecule "
                                    "template allows at most {} per atom",
                                    atom.symbol, atom.position, atom.bonds.size(), kMaxBondedNeighbours));
        }
    }

    std::vector<StringAtom> described;
    described.reserve(n);
    MoleculeTemplate mol;
    const std::vector<Eigen::Vector3d> layout = start_layout(smiles, graph);
    for (std::size_t k = 0; k < n; ++k) {
        described.push_back(describe(graph[k]));
        const double y = util::uniform(-0.3, 0.3);
        const double z = util::uniform(-0.3, 0.3);
        mol.atoms.push_back(make_atom(described[k].element, k, described[k].formal_charge, layout[k] + Eigen::Vector3d(0.0, y, z)));
    }

    std::vector<double> order_sum(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        for (const SmilesBond& bond : graph[k].bonds) {
            if (bond.partner <= k) continue;
            const double order = bond_order(bond.kind, described[k].aromatic && described[bond.partner].aromatic);
            mol.bonds.push_back(Bond{k, bond.partner, order});
            order_sum[k] += order;
            order_sum[bond.partner] += order;
        }
    }

    // Hydrogens along +y, -y, +z, -z of the parent in turn.
    const Eigen::Vector3d offsets[4] = {{0.0, 1.1, 0.0}, {0.0, -1.1, 0.0}, {0.0, 0.0, 1.1}, {0.0, 0.0, -1.1}};
    for (std::size_t k = 0; k < n; ++k) {
        const StringAtom& atom = described[k];
        if (atom.element == "R") continue;
        std::int32_t count = atom.hydrogens;
        if (count < 1) {
            if (atom.formal_charge < -0.01f) continue;
            count = saturating_round(valence(atom.element, atom.formal_charge) - order_sum[k]);
        }
        for (std::int32_t j = 0; j < count; ++j) {
            const double jx = util::uniform(-0.1, 0.1);
            const double jy = util::uniform(-0.1, 0.1);
            const double jz = util::uniform(-0.1, 0.1);
            const Eigen::Vector3d position = mol.atoms[k].position + offsets[j % 4] + Eigen::Vector3d(jx, jy, jz);
            const std::uint64_t index = mol.atoms.size();
            mol.atoms.push_back(make_atom("H", index, 0.0f, position));
            mol.bonds.push_back(Bond{k, index, 1.0});
        }
    }
    return mol;
}

}  // namespace zolt::construct
