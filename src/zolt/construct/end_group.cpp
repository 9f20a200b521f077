/*
 * Turns the SMILES of a chain end into a group with a known attachment point, and places such a
 * group rigidly on the end atom of a chain. The attachment atom only marks where the chain lies;
 * its neighbour, the anchor, is the atom that bonds to the chain. Placement works from the group's
 * own coordinates, so the group must have been read with coordinates first.
 */
#include "zolt/construct/end_group.hpp"

#include <algorithm>
#include <limits>
#include <numbers>

#include <Eigen/Geometry>
#include <fmt/format.h>

#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/error.hpp"

namespace zolt::construct {

EndGroup read_end_group(std::string_view end, const std::string& smiles, bool with_coordinates) {
    EndGroup group;
    group.molecule = smiles_to_graph_template(smiles);
    const auto& atoms = group.molecule.atoms;
    const auto n = std::count_if(atoms.begin(), atoms.end(), [](const Atom& a) { return a.element == "R"; });
    if (n != 1) {
        throw Error(fmt::format("The {} end group '{}' needs exactly one attachment point (*); it has {}", end, smiles, n));
    }
    group.attachment = static_cast<std::size_t>(
        std::find_if(atoms.begin(), atoms.end(), [](const Atom& a) { return a.element == "R"; }) - atoms.begin());
    // The attachment atom may stand on either side of the bond; the anchor is whichever atom is on
    // the other.
    const auto bond = std::find_if(group.molecule.bonds.begin(), group.molecule.bonds.end(), [&](const Bond& b) {
        return b.i == group.attachment || b.j == group.attachment;
    });
    if (bond == group.molecule.bonds.end()) {
        throw Error(fmt::format("The {} end group '{}': its attachment point is bonded to nothing", end, smiles));
    }
    group.anchor = bond->i == group.attachment ? bond->j : bond->i;
    group.bond_order = bond->order;
    // The attachment and anchor indices are already stored, so this step must leave the atom order
    // unchanged.
    if (with_coordinates) prepare_template(group.molecule);
    return group;
}

ChainEnds ChainEnds::of(const PolymerParams& params, bool with_coordinates) {
    ChainEnds ends;
    if (params.end_groups.head) ends.head = read_end_group("head", *params.end_groups.head, with_coordinates);
    if (params.end_groups.tail) ends.tail = read_end_group("tail", *params.end_groups.tail, with_coordinates);
    return ends;
}

// `outward` must be a unit vector: it scales the bond length and serves as a rotation axis. The
// result holds one position per group atom, the attachment atom included.
std::vector<Eigen::Vector3d> place_end_group(const EndGroup& group, const Eigen::Vector3d& end_atom,
                                             const Eigen::Vector3d& outward, double length,
                                             const std::vector<Eigen::Vector3d>& neighbours) {
    constexpr int kTurns = 12;
    const auto& atoms = group.molecule.atoms;
    const Eigen::Vector3d anchor = end_atom + length * outward;
    Eigen::Vector3d back = atoms[group.attachment].position - atoms[group.anchor].position;
    // With both atoms at one point there is no direction to normalise, so an arbitrary one stands
    // in.
    if (back.norm() < 1e-9) back = Eigen::Vector3d::UnitX();
    const Eigen::Matrix3d aligned = Eigen::Quaterniond::FromTwoVectors(back.normalized(), -outward).toRotationMatrix();
    std::vector<Eigen::Vector3d> best, trial(atoms.size());
    double best_closest = -1.0;
    for (int t = 0; t < kTurns; ++t) {
        const double angle = 2.0 * std::numbers::pi * t / kTurns;
        // Alignment comes first, pointing the attachment atom back at the chain; turning about
        // `outward` then keeps that direction. The steps are 30 degrees, so t = 3 is a quarter
        // turn.
        const Eigen::Matrix3d rotation = Eigen::AngleAxisd(angle, outward).toRotationMatrix() * aligned;
        double closest = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            trial[i] = anchor + rotation * (atoms[i].position - atoms[group.anchor].position);
            // Both atoms lie on the turning axis, so their distances are the same at each turn and
            // would only hide differences between the others.
            if (i == group.attachment || i == group.anchor) continue;
            for (const Eigen::Vector3d& p : neighbours) closest = std::min(closest, (trial[i] - p).norm());
        }
        // The start value of -1 makes the first turn win, so `best` is filled even without
        // neighbours. Ties keep the earlier turn.
        if (closest > best_closest) {
            best_closest = closest;
            best = trial;
        }
    }
    return best;
}

}  // namespace zolt::construct
