#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "zolt/construct/end_group.hpp"
#include "zolt/construct/polymer_params.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::forcefield {
struct UffParams;
}

namespace zolt::construct {

// A rigid placement of a monomer copy: position = rotation * local + shift.
struct CopyFrame {
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();
    Eigen::Vector3d apply(const Eigen::Vector3d& local) const { return rotation * local + shift; }
};

// Backbone torsions a growth step can choose, degrees.
inline constexpr double kTrans = 180.0;
inline constexpr double kGaucheMinus = -60.0;
inline constexpr double kGauchePlus = 60.0;

// A single bond inside the backbone whose torsion a shape may choose, with the four atoms that
// define the torsion and the atoms on the side of `second` that turn with it.
struct RotatableBond {
    std::size_t before = 0, first = 0, second = 0, after = 0;
    std::vector<std::size_t> moving;
};

// The monomer as a unit of growth. The backbone is the bond path from head to tail; each copy
// is bonded to the previous one along the direction in which the previous copy's tail leaving
// atom pointed, at the natural length of the link bond, and turned about that bond to a chosen
// torsion of the backbone atoms on either side. Shapes are monomer conformations (local
// coordinates of every monomer atom, leaving atoms included) that differ in the torsions of
// the rotatable single bonds inside the backbone.
struct MonomerUnit {
    std::size_t head = 0, tail = 0;
    std::optional<std::size_t> head_leaving, tail_leaving;
    std::vector<std::size_t> backbone;  // head ... tail
    double link_length = 1.54;          // Å, from this unit's tail to the head of another copy of it
    // UFF parameters of the head and the tail atom (null when untyped), for links to other units.
    const forcefield::UffParams* head_params = nullptr;
    const forcefield::UffParams* tail_params = nullptr;
    // The monomer with every rotatable backbone torsion trans (the relaxed zig-zag), R leaving
    // atoms moved along their bonds to the natural length of a hydrogen cap.
    std::vector<Eigen::Vector3d> zigzag;
    // Its mirror image in the backbone plane, or empty when that plane is undefined.
    std::vector<Eigen::Vector3d> mirrored;
    // The rotatable single bonds inside the backbone, head side first.
    std::vector<RotatableBond> rotatable;
    // The groups in place of the caps at the chain ends, with relaxed coordinates, and the
    // natural lengths of their bonds to the head and the tail.
    ChainEnds ends;
    double head_group_bond = 1.54, tail_group_bond = 1.54;  // Å
    // Single bonds, in no ring, from a backbone atom to a side group with more than one heavy
    // atom (a phenyl ring, an ester); `first` is the backbone atom, `moving` the side group.
    std::vector<RotatableBond> side_rotors;

    // Reads the attachment atoms and end groups from `params` (indices checked by the caller)
    // and sets every rotatable backbone torsion of `monomer` to trans.
    static MonomerUnit from(const MoleculeTemplate& monomer, const PolymerParams& params);

    // A shape from `base` (zigzag or mirrored) with rotatable bond k at torsions[k] degrees.
    std::vector<Eigen::Vector3d> with_torsions(const std::vector<Eigen::Vector3d>& base,
                                               const std::vector<double>& torsions) const;
    // A shape from `base` with side group k turned by turns[k] degrees about its bond.
    std::vector<Eigen::Vector3d> with_side_turns(const std::vector<Eigen::Vector3d>& base,
                                                 const std::vector<double>& turns) const;

    // `shape` (one per monomer atom) followed by the atoms of the head group, then of the tail
    // group, placed rigidly where the caps point (place_end_group) at their natural bond length.
    std::vector<Eigen::Vector3d> with_end_groups(const std::vector<Eigen::Vector3d>& shape) const;

    // Unit vectors, in the coordinates of `shape`, from the head and from the tail to where the
    // chain continues beyond them: along the cap bond, else along the backbone.
    Eigen::Vector3d head_outward(const std::vector<Eigen::Vector3d>& shape) const;
    Eigen::Vector3d tail_outward(const std::vector<Eigen::Vector3d>& shape) const;

    // The frame of the copy that follows a copy placed with `previous` in shape
    // `previous_shape`, when the new copy has shape `shape` and the backbone torsion across the
    // link is `torsion` degrees.
    CopyFrame next_frame(const CopyFrame& previous, const std::vector<Eigen::Vector3d>& previous_shape,
                         const std::vector<Eigen::Vector3d>& shape, double torsion) const;
};

// The natural length of the link bond from the tail of `before` to the head of `after`, Å.
double link_length(const MonomerUnit& before, const MonomerUnit& after);

// MonomerUnit::next_frame across a link between two different monomers: the previous copy is a
// copy of `before`, the new one of `unit` in shape `shape`.
CopyFrame next_frame(const MonomerUnit& before, const CopyFrame& previous,
                     const std::vector<Eigen::Vector3d>& previous_shape, const MonomerUnit& unit,
                     const std::vector<Eigen::Vector3d>& shape, double torsion);

// next_frame for one link and shape at any torsion: what does not depend on the torsion is
// worked out once, so that trying many torsions costs one rotation about the link each.
class LinkTurn {
public:
    LinkTurn(const MonomerUnit& before, const CopyFrame& previous, const std::vector<Eigen::Vector3d>& previous_shape,
             const MonomerUnit& unit, const std::vector<Eigen::Vector3d>& shape);
    CopyFrame at(double torsion) const;

private:
    Eigen::Vector3d axis_;           // along the link bond, from the previous tail
    Eigen::Vector3d head_position_;  // where the new head goes
    Eigen::Vector3d head_local_;     // the head in the shape's coordinates
    Eigen::Matrix3d base_;           // turns the shape's head outward onto the link
    std::optional<double> now_;      // the torsion under base_, degrees (none when undefined)
};

// The atoms of the shortest bond path from `head` to `tail` ({head} when they are one atom,
// {head, tail} when no path joins them).
std::vector<std::size_t> bond_path(const std::vector<std::vector<std::size_t>>& neighbours, std::size_t head,
                                   std::size_t tail);

// The dihedral angle a-b-c-d in degrees, in (-180, 180].
double dihedral_degrees(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                        const Eigen::Vector3d& d);

}  // namespace zolt::construct
