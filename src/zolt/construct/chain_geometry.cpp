/*
 * Works out the shapes that copies of a monomer can take and how each copy is placed after the one
 * before it. MonomerUnit::from prepares what copies share: the backbone path, link lengths,
 * turnable bonds, the trans shape and its mirror image. The shape methods take a base shape and
 * return a changed copy, in the monomer's own coordinates. LinkTurn lines a new head up with the
 * previous tail once, and its at() then gives the frame for a chosen torsion.
 */
#include "zolt/construct/chain_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include <Eigen/Geometry>

#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/forcefield/uff_params.hpp"

namespace zolt::construct {
namespace {

using Vec3 = Eigen::Vector3d;
// Marks an atom that the search in bond_path has not given a parent.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr double kDefaultLink = 1.54;  // Å, when the link atoms have no force-field parameters

// The atoms reached from `start` without crossing the bond start-`blocked`; empty when
// `blocked` is reached too (the bond lies in a ring).
std::vector<std::size_t> side_of(const std::vector<std::vector<std::size_t>>& neighbours, std::size_t start,
                                 std::size_t blocked) {
    std::vector<char> seen(neighbours.size(), 0);
    std::vector<std::size_t> side{start}, stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
        const std::size_t atom = stack.back();
        stack.pop_back();
        for (std::size_t next : neighbours[atom]) {
            // The bond itself is ignored once, from its own end. Meeting `blocked` by another
            // route means a ring, which turning one side would tear. In a chain 0-1-2-3, start 2
            // with 1 blocked gives {2, 3}.
            if (atom == start && next == blocked) continue;
            if (next == blocked) return {};
            if (seen[next]) continue;
            seen[next] = 1;
            side.push_back(next);
            stack.push_back(next);
        }
    }
    return side;
}

// Natural single-bond lengths of the link (tail to next head), of a hydrogen on each of the
// two attachment atoms and of the end groups' bonds to them; kDefaultLink (and 1.09 Å for C-H)
// where an atom has no parameters.
struct NaturalLengths {
    double link = kDefaultLink;
    double head_hydrogen = 1.09, tail_hydrogen = 1.09;
    double head_group = kDefaultLink, tail_group = kDefaultLink;
    const forcefield::UffParams* head_params = nullptr;  // of the head and tail atoms
    const forcefield::UffParams* tail_params = nullptr;
};

// The molecule is typed as a whole, since an atom's type can depend on its surroundings. The
// returned pointer is used after `typed` is gone, so it relies on parameter rows that `typed` does
// not own.
const forcefield::UffParams* uff_params_of(const MoleculeTemplate& molecule, std::size_t atom) {
    forcefield::TypedSystem typed = forcefield::as_uff_system(molecule);
    return typed.atom_params()[atom];
}

double natural_single_bond(const forcefield::UffParams* a, const forcefield::UffParams* b, double otherwise) {
    // Both atoms need a parameter row; 1.0 is the bond order, as these links are single bonds.
    return a != nullptr && b != nullptr ? forcefield::natural_bond_length(*a, *b, 1.0f) : otherwise;
}

NaturalLengths natural_lengths(const MoleculeTemplate& monomer, std::size_t head, std::size_t tail, const ChainEnds& ends) {
    forcefield::TypedSystem typed = forcefield::as_uff_system(monomer);
    const auto& params = typed.atom_params();
    const forcefield::UffParams* hydrogen = forcefield::get_uff_params("H_");
    NaturalLengths out;
    out.link = natural_single_bond(params[tail], params[head], kDefaultLink);
    out.head_params = params[head];
    out.tail_params = params[tail];
    out.head_hydrogen = natural_single_bond(params[head], hydrogen, 1.09);
    out.tail_hydrogen = natural_single_bond(params[tail], hydrogen, 1.09);
    if (ends.head) {
        // The anchor is typed within the end group's own molecule, not as joined to the chain.
        out.head_group = natural_single_bond(params[head], uff_params_of(ends.head->molecule, ends.head->anchor), kDefaultLink);
    }
    if (ends.tail) {
        out.tail_group = natural_single_bond(params[tail], uff_params_of(ends.tail->molecule, ends.tail->anchor), kDefaultLink);
    }
    return out;
}

// An R cap becomes a hydrogen at a chain end: it keeps its direction and takes the C-H length.
void place_cap(std::vector<Vec3>& shape, const MoleculeTemplate& monomer, std::optional<std::size_t> cap,
               std::size_t anchor, double length) {
    // Only an R cap is rescaled; a real leaving atom keeps its place from the monomer.
    if (!cap || monomer.atoms[*cap].element != "R") return;
    const Vec3 out = shape[*cap] - shape[anchor];
    // A cap lying on its anchor has no direction to keep and stays where it is.
    if (out.norm() > 1e-9) shape[*cap] = shape[anchor] + length * out.normalized();
}

// Rotates `atoms` of `shape` about the axis through `origin` along `axis` (unit) by `angle` radians.
void rotate_about(std::vector<Vec3>& shape, const std::vector<std::size_t>& atoms, const Vec3& origin,
                  const Vec3& axis, double angle) {
    const Eigen::Matrix3d r = Eigen::AngleAxisd(angle, axis).toRotationMatrix();
    // `origin` may refer to an element of `shape`: callers pass the bond's first atom, which the
    // moving list does not contain, so it stays fixed during the loop.
    for (std::size_t a : atoms) shape[a] = origin + r * (shape[a] - origin);
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Unit normal of the plane that holds the backbone: the head-to-tail axis and the direction the
// leaving atoms point in (a trans zig-zag keeps both of them in it). Without leaving atoms,
// the plane through the axis perpendicular to the side groups' direction.
std::optional<Vec3> backbone_plane_normal(const MonomerUnit& u, const std::vector<Vec3>& p) {
    const Vec3 axis = p[u.tail] - p[u.head];
    if (u.head_leaving && u.tail_leaving) {
        const Vec3 in = p[*u.head_leaving] - p[u.head];
        const Vec3 out = p[u.tail] - p[*u.tail_leaving];
        // `in` and `out` both run against the chain direction, so their sideways parts can be
        // added before crossing with the axis. When head and tail coincide, as in a one-atom
        // backbone, the axis is useless and the two leaving directions span the plane instead.
        const Vec3 n = axis.norm() >= 0.1 ? Vec3(axis.cross(in + out)) : Vec3(in.cross(p[*u.tail_leaving] - p[u.head]));
        // Parallel vectors leave the plane undefined; the caller then makes no mirror image.
        if (n.norm() > 1e-6) return Vec3(n.normalized());
        return std::nullopt;
    }
    if (axis.norm() < 0.1) return std::nullopt;
    const Vec3 a = axis.normalized();
    std::vector<char> on_backbone(p.size(), 0);
    for (std::size_t b : u.backbone) on_backbone[b] = 1;
    Vec3 centre = Vec3::Zero();
    std::size_t count = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (on_backbone[i]) continue;
        centre += p[i];
        ++count;
    }
    // Uses the mean position of the atoms off the backbone, or the x direction when there are
    // none.
    const Vec3 side = count > 0 ? Vec3(centre / static_cast<double>(count) - p[u.head]) : Vec3::UnitX();
    // Removing the part along the axis makes the normal perpendicular to it: with the axis along
    // x, a side of (1, 2, 0) becomes (0, 2, 0).
    const Vec3 n = side - side.dot(a) * a;
    // Written as a negated comparison so that a NaN length is rejected as well.
    if (!(n.norm() > 1e-6)) return std::nullopt;
    return Vec3(n.normalized());
}

// The rotatable single bonds inside the backbone with the atoms that set their torsions.
std::vector<RotatableBond> rotatable_bonds(const MonomerUnit& u, const MoleculeTemplate& monomer,
                                          const std::vector<std::vector<std::size_t>>& neighbours) {
    std::vector<RotatableBond> out;
    const auto& path = u.backbone;
    // A one-atom backbone has no inner bond to turn.
    if (path.size() < 2 || path[0] == path[1]) return out;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        // The outer atoms of a torsion come from the path, or from the leaving atoms at its ends.
        // For the path 0, 1, 2 the torsions are head leaving-0-1-2 and 0-1-2-tail leaving.
        const std::optional<std::size_t> before = k == 0 ? u.head_leaving : std::optional<std::size_t>(path[k - 1]);
        const std::optional<std::size_t> after =
            k + 2 == path.size() ? u.tail_leaving : std::optional<std::size_t>(path[k + 2]);
        // A missing leaving atom leaves the end torsion undefined, so that bond is not offered.
        if (!before || !after) continue;
        // Stays false when the two path atoms share no bond, as in the two-atom path bond_path
        // returns for an unconnected head and tail.
        bool single = false;
        for (const Bond& b : monomer.bonds) {
            if ((b.i == path[k] && b.j == path[k + 1]) || (b.j == path[k] && b.i == path[k + 1])) single = b.order == 1.0;
        }
        if (!single) continue;
        std::vector<std::size_t> moving = side_of(neighbours, path[k + 1], path[k]);
        // An empty side means the bond lies in a ring.
        if (moving.empty()) continue;
        out.push_back(RotatableBond{*before, path[k], path[k + 1], *after, std::move(moving)});
    }
    return out;
}

// Side groups of the backbone that turn as a whole about their single bond to it.
std::vector<RotatableBond> side_rotors_of(const MonomerUnit& u, const MoleculeTemplate& monomer,
                                          const std::vector<std::vector<std::size_t>>& neighbours) {
    std::vector<char> on_backbone(monomer.atoms.size(), 0);
    for (std::size_t b : u.backbone) on_backbone[b] = 1;
    const auto heavy = [&](std::size_t a) { return monomer.atoms[a].element != "H" && monomer.atoms[a].element != "R"; };
    std::vector<RotatableBond> out;
    for (std::size_t b : u.backbone) {
        for (const Bond& bond : monomer.bonds) {
            if (bond.order != 1.0 || (bond.i != b && bond.j != b)) continue;
            const std::size_t side = bond.i == b ? bond.j : bond.i;
            if (on_backbone[side] || !heavy(side)) continue;
            std::vector<std::size_t> moving = side_of(neighbours, side, b);
            const auto heavy_count = std::count_if(moving.begin(), moving.end(), heavy);
            // The count includes the attached atom itself. A methyl has one heavy atom and is
            // skipped, as turning it moves only hydrogens, while an ethyl has two and is kept. An
            // empty list again means a ring.
            if (moving.empty() || heavy_count < 2) continue;
            // The outer atoms repeat the bond's own two, because with_side_turns turns by a
            // relative angle and measures no torsion.
            out.push_back(RotatableBond{b, b, side, side, std::move(moving)});
        }
    }
    return out;
}

// Turns the far side by the difference between the wanted and the present torsion: from 60 to 180
// degrees is a turn of 120. A bond of almost no length gives no axis and is left alone.
void set_torsion(std::vector<Vec3>& shape, const RotatableBond& r, double degrees) {
    const double now = dihedral_degrees(shape[r.before], shape[r.first], shape[r.second], shape[r.after]);
    const Vec3 axis = shape[r.second] - shape[r.first];
    if (axis.norm() < 1e-9) return;
    rotate_about(shape, r.moving, shape[r.first], axis.normalized(), radians(degrees - now));
}

}  // namespace

// Searches breadth first, so the path has the fewest bonds possible. It runs from head to tail
// with both included, and is a single atom when they are the same.
std::vector<std::size_t> bond_path(const std::vector<std::vector<std::size_t>>& neighbours, std::size_t head,
                                      std::size_t tail) {
    if (head == tail) return {head};
    std::vector<std::size_t> parent(neighbours.size(), kNone);
    std::vector<char> seen(neighbours.size(), 0);
    std::deque<std::size_t> queue{head};
    seen[head] = 1;
    while (!queue.empty()) {
        const std::size_t atom = queue.front();
        queue.pop_front();
        if (atom == tail) break;
        for (std::size_t next : neighbours[atom]) {
            if (seen[next]) continue;
            seen[next] = 1;
            parent[next] = atom;
            queue.push_back(next);
        }
    }
    // Unconnected ends still give a two-atom path, so code that needs a backbone neighbour has
    // one.
    if (!seen[tail]) return {head, tail};
    std::vector<std::size_t> path;
    // The parents lead from tail back to head, so the path is collected in reverse and turned
    // round on return.
    for (std::size_t atom = tail; atom != head; atom = parent[atom]) path.push_back(atom);
    path.push_back(head);
    return {path.rbegin(), path.rend()};
}

double dihedral_degrees(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const Vec3 b1 = c - b;
    const Vec3 n1 = (b - a).cross(b1);
    const Vec3 n2 = b1.cross(d - c);
    const double length = b1.norm();
    // Without a middle bond there is no axis, and 0 is returned.
    if (length < 1e-12) return 0.0;
    // The sign follows a right-handed turn about b to c, matching rotate_about, so adding a turn
    // adds to the torsion. The normals need no scaling, since both arguments carry the same factor
    // and atan2 uses their ratio and signs. Eclipsed atoms give 0 and trans gives 180.
    return std::atan2(n1.cross(n2).dot(b1 / length), n1.dot(n2)) * 180.0 / std::numbers::pi;
}

// Fills the unit in dependency order: the lengths need the end groups, the rotatable bonds need
// the backbone and leaving atoms, and the mirror image needs the finished trans shape. Head and
// tail default to the first and last atom.
MonomerUnit MonomerUnit::from(const MoleculeTemplate& monomer, const PolymerParams& params) {
    MonomerUnit u;
    const std::size_t n = monomer.atoms.size();
    u.head = params.head_index.value_or(0);
    u.tail = params.tail_index.value_or(n - 1);
    if (params.head_leaving_index) u.head_leaving = *params.head_leaving_index;
    if (params.tail_leaving_index) u.tail_leaving = *params.tail_leaving_index;
    const auto neighbours = bond_partners(monomer.bonds, n);
    u.backbone = bond_path(neighbours, u.head, u.tail);
    u.ends = ChainEnds::of(params, true);
    const NaturalLengths lengths = natural_lengths(monomer, u.head, u.tail, u.ends);
    u.head_params = lengths.head_params;
    u.tail_params = lengths.tail_params;
    u.link_length = lengths.link;
    u.head_group_bond = lengths.head_group;
    u.tail_group_bond = lengths.tail_group;

    u.zigzag.reserve(n);
    for (const Atom& a : monomer.atoms) u.zigzag.push_back(a.position);
    // The caps move only along their own bonds, so the torsions measured through them afterwards
    // are unaffected.
    place_cap(u.zigzag, monomer, u.head_leaving, u.head, lengths.head_hydrogen);
    place_cap(u.zigzag, monomer, u.tail_leaving, u.tail, lengths.tail_hydrogen);
    u.rotatable = rotatable_bonds(u, monomer, neighbours);
    u.side_rotors = side_rotors_of(u, monomer, neighbours);
    // Each turn moves one side of a bond rigidly, so torsions set earlier in the loop keep their
    // value.
    for (const RotatableBond& bond : u.rotatable) set_torsion(u.zigzag, bond, kTrans);
    if (const auto normal = backbone_plane_normal(u, u.zigzag)) {
        const Vec3 origin = u.zigzag[u.head];
        u.mirrored = u.zigzag;
        for (Vec3& p : u.mirrored) {
            const Vec3 s = p - origin;
            // Reflects through the backbone plane at the head: with the normal along z, an offset
            // of (1, 2, 3) becomes (1, 2, -3). The head stays put and side groups change sides.
            // Without a normal, `mirrored` stays empty.
            p = origin + s - 2.0 * normal->dot(s) * *normal;
        }
    }
    return u;
}

std::vector<Vec3> MonomerUnit::with_torsions(const std::vector<Vec3>& base, const std::vector<double>& torsions) const {
    std::vector<Vec3> shape = base;
    // Torsions are absolute angles in the order of `rotatable`. A short list leaves the remaining
    // bonds as in the base, and surplus values are ignored.
    for (std::size_t k = 0; k < rotatable.size() && k < torsions.size(); ++k) set_torsion(shape, rotatable[k], torsions[k]);
    return shape;
}

// Unlike with_torsions, the angles here are turns added to the base shape, so 0 leaves a group as
// it was.
std::vector<Vec3> MonomerUnit::with_side_turns(const std::vector<Vec3>& base, const std::vector<double>& turns) const {
    std::vector<Vec3> shape = base;
    for (std::size_t k = 0; k < side_rotors.size() && k < turns.size(); ++k) {
        const RotatableBond& r = side_rotors[k];
        const Vec3 axis = shape[r.second] - shape[r.first];
        if (axis.norm() > 1e-9) rotate_about(shape, r.moving, shape[r.first], axis.normalized(), radians(turns[k]));
    }
    return shape;
}

// Unit direction in which the chain leaves the head: towards the leaving atom, else away from the
// next backbone atom. A lone atom, or atoms that coincide, fall back to x so that callers get a
// usable direction.
Vec3 MonomerUnit::head_outward(const std::vector<Vec3>& shape) const {
    Vec3 out = Vec3::UnitX();
    if (head_leaving) out = shape[*head_leaving] - shape[head];
    else if (backbone.size() >= 2) out = shape[head] - shape[backbone[1]];
    return out.norm() < 1e-9 ? Vec3::UnitX() : Vec3(out.normalized());
}

// The same rule at the other end, with the last but one backbone atom as the neighbour.
Vec3 MonomerUnit::tail_outward(const std::vector<Vec3>& shape) const {
    Vec3 out = Vec3::UnitX();
    if (tail_leaving) out = shape[*tail_leaving] - shape[tail];
    else if (backbone.size() >= 2) out = shape[tail] - shape[backbone[backbone.size() - 2]];
    return out.norm() < 1e-9 ? Vec3::UnitX() : Vec3(out.normalized());
}

std::vector<Vec3> MonomerUnit::with_end_groups(const std::vector<Vec3>& shape) const {
    // The copy's atoms keep their indices, caps included, and group atoms are appended after them,
    // head group before tail group.
    std::vector<Vec3> out = shape;
    // The group keeps clear of the copy's atoms but the end atom and the cap it replaces.
    const auto neighbours = [&](std::size_t end, std::optional<std::size_t> cap) {
        std::vector<Vec3> near;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            // An empty `cap` compares unequal to an index, so without a cap only the end atom is
            // left out.
            if (i != end && i != cap) near.push_back(shape[i]);
        }
        return near;
    };
    if (ends.head) {
        const auto placed = place_end_group(*ends.head, shape[head], head_outward(shape), head_group_bond,
                                            neighbours(head, head_leaving));
        out.insert(out.end(), placed.begin(), placed.end());
    }
    if (ends.tail) {
        const auto placed = place_end_group(*ends.tail, shape[tail], tail_outward(shape), tail_group_bond,
                                            neighbours(tail, tail_leaving));
        out.insert(out.end(), placed.begin(), placed.end());
    }
    return out;
}

CopyFrame MonomerUnit::next_frame(const CopyFrame& previous, const std::vector<Vec3>& previous_shape,
                                  const std::vector<Vec3>& shape, double torsion) const {
    // Both sides of the link are copies of this same unit.
    return construct::next_frame(*this, previous, previous_shape, *this, shape, torsion);
}

double link_length(const MonomerUnit& before, const MonomerUnit& after) {
    // Sameness is judged by address, so one unit linked to itself reuses its stored length. Two
    // different units combine the tail of the first with the head of the second.
    if (&before == &after) return before.link_length;
    return natural_single_bond(before.tail_params, after.head_params, kDefaultLink);
}

CopyFrame next_frame(const MonomerUnit& before, const CopyFrame& previous, const std::vector<Vec3>& previous_shape,
                     const MonomerUnit& unit, const std::vector<Vec3>& shape, double torsion) {
    // Sets the link up for a single torsion; to try several at one link, keep a LinkTurn and call
    // at() for each.
    return LinkTurn(before, previous, previous_shape, unit, shape).at(torsion);
}

LinkTurn::LinkTurn(const MonomerUnit& before, const CopyFrame& previous, const std::vector<Vec3>& previous_shape,
                   const MonomerUnit& unit, const std::vector<Vec3>& shape) {
    const Vec3 anchor = previous.apply(previous_shape[before.tail]);
    // The direction takes the previous copy's rotation but not its shift, which applies to
    // positions only.
    axis_ = (previous.rotation * before.tail_outward(previous_shape)).normalized();
    head_position_ = anchor + link_length(before, unit) * axis_;
    head_local_ = shape[unit.head];
    // The new head's outward direction must point back at the previous tail, hence the minus sign.
    // This leaves the turn about the link bond open, which at() settles.
    base_ = Eigen::Quaterniond::FromTwoVectors(unit.head_outward(shape), -axis_).toRotationMatrix();

    // The copy turns about the link bond so that the backbone torsion across it is the one
    // asked for: the atoms on either side are the backbone's neighbours of the link, or where a
    // one-atom backbone has none, the leaving atoms on the far side.
    std::optional<Vec3> behind, ahead;
    if (before.backbone.size() >= 2) behind = previous.apply(previous_shape[before.backbone[before.backbone.size() - 2]]);
    else if (before.head_leaving) behind = previous.apply(previous_shape[*before.head_leaving]);
    if (unit.backbone.size() >= 2) ahead = shape[unit.backbone[1]];
    else if (unit.tail_leaving) ahead = shape[*unit.tail_leaving];
    if (behind && ahead) {
        const Vec3 placed = head_position_ + base_ * (*ahead - head_local_);
        // The torsion across the link in the base orientation, from which at() measures its turn.
        // It stays empty when either side lacks an outer atom.
        now_ = dihedral_degrees(*behind, anchor, head_position_, placed);
    }
}

CopyFrame LinkTurn::at(double torsion) const {
    CopyFrame frame;
    // The extra turn is applied after `base_` because the axis is in chain coordinates: with
    // `now_` at 30, a torsion of 180 turns by 150. Without `now_` the requested torsion has no
    // effect.
    frame.rotation = now_ ? Eigen::Matrix3d(Eigen::AngleAxisd(radians(torsion - *now_), axis_).toRotationMatrix() * base_) : base_;
    // Chosen so that the rotated head lands on its fixed position, which keeps the link length the
    // same at each torsion.
    frame.shift = head_position_ - frame.rotation * head_local_;
    return frame;
}

}  // namespace zolt::construct
