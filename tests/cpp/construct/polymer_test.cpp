#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <fmt/format.h>

#include "zolt/construct/chain_geometry.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/util/error.hpp"

#include "../error_message.hpp"

using namespace zolt;
using namespace zolt::construct;
using zolt::test::message_of;

namespace {

Atom atom(const char* element, double x, double y, double z) {
    Atom a;
    a.res_name = "PP";
    a.element = element;
    a.atom_type = element;
    a.position = Eigen::Vector3d(x, y, z);
    return a;
}

MoleculeTemplate with_ids(MoleculeTemplate mol) {
    for (std::size_t i = 0; i < mol.atoms.size(); ++i) mol.atoms[i].id = i;
    return mol;
}

// A propylene repeat unit *CH2-CH(CH3)* with hand-placed coordinates. Head C1 sits at the
// origin and tail C2 at (1.5, 0, 0); the atoms off that backbone (R0, C3, R4, H5..H10) have
// z summing to 0 and y summing to 5.3, so the side direction is +y and a mirrored copy has its
// y coordinates negated. Both R atoms are written before the hydrogens and R4 is not last.
MoleculeTemplate propylene() {
    MoleculeTemplate mol;
    mol.atoms = {
        atom("R", -0.5, -0.9, 0.0),  // 0: head cap
        atom("C", 0.0, 0.0, 0.0),    // 1: head, CH2
        atom("C", 1.5, 0.0, 0.0),    // 2: tail, CH
        atom("C", 2.0, 1.4, 0.0),    // 3: methyl
        atom("R", 2.0, -0.7, 0.9),   // 4: tail cap
        atom("H", -0.4, 0.5, 0.9),   // 5..6 on C1
        atom("H", -0.4, 0.5, -0.9),
        atom("H", 2.0, -0.7, -0.9),  // 7 on C2
        atom("H", 3.1, 1.4, 0.0),    // 8..10 on C3
        atom("H", 1.6, 1.9, 0.9),
        atom("H", 1.6, 1.9, -0.9),
    };
    mol.atoms[3].charge = -0.25;
    mol.atoms[3].formal_charge = 0.5f;
    mol.bonds = {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {2, 4, 1.0}, {1, 5, 1.0},
                 {1, 6, 1.0}, {2, 7, 1.0}, {3, 8, 1.0}, {3, 9, 1.0}, {3, 10, 1.0}};
    return with_ids(mol);
}

PolymerParams propylene_params(std::uint64_t degree, std::optional<Tacticity> tacticity) {
    PolymerParams p;
    p.head_leaving_index = 0;
    p.head_index = 1;
    p.tail_index = 2;
    p.tail_leaving_index = 4;
    p.degree = degree;
    p.tacticity = tacticity;
    return p;
}

// Monomer atoms that each copy keeps, in order: the head cap only in the first copy, the tail
// cap only in the last.
std::vector<std::size_t> kept_atoms(std::uint64_t k, std::uint64_t degree) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < 11; ++i) {
        if (i == 0 && k > 0) continue;
        if (i == 4 && k + 1 < degree) continue;
        kept.push_back(i);
    }
    return kept;
}

// Chain atoms of copy k (res_id k + 1), in order.
std::vector<const Atom*> copy_atoms(const MoleculeTemplate& chain, std::uint64_t k) {
    std::vector<const Atom*> out;
    for (const Atom& a : chain.atoms) {
        if (a.res_id == k + 1) out.push_back(&a);
    }
    return out;
}

double distance(const MoleculeTemplate& mol, std::size_t a, std::size_t b) {
    return (mol.atoms[a].position - mol.atoms[b].position).norm();
}

// Handedness at the CH carbon, ((C2 - C1) x (C3 - C2)) . (H9 - C3): for the monomer
// (1.5, 0, 0) x (0.5, 1.4, 0) = (0, 0, 2.1), and 2.1 * 0.9 = 1.89. `offset` is 1 for copies
// without the head cap, whose atoms shift down by one; H9 is always the second-to-last atom.
double handedness(const std::vector<const Atom*>& copy, std::size_t offset) {
    const Eigen::Vector3d c1 = copy[1 - offset]->position, c2 = copy[2 - offset]->position,
                          c3 = copy[3 - offset]->position, h9 = copy[copy.size() - 2]->position;
    return (c2 - c1).cross(c3 - c2).dot(h9 - c3);
}

TEST(ResolvePolymerIndices, FromRAtoms) {
    const PolymerIndices pp = resolve_polymer_indices(propylene(), std::nullopt, std::nullopt);
    EXPECT_EQ(pp.head_leaving, 0u);
    EXPECT_EQ(pp.head, 1u);
    EXPECT_EQ(pp.tail, 2u);
    EXPECT_EQ(pp.tail_leaving, 4u);

    // '*CC*' is R, C, C, R, then four hydrogens; given indices are ignored on this path, but
    // refused when they count past its two heavy atoms.
    EXPECT_THROW(resolve_polymer_indices(smiles_to_graph_template("*CC*"), 7, 9), Error);
    const PolymerIndices pe = resolve_polymer_indices(smiles_to_graph_template("*CC*"), 1, 0);
    EXPECT_EQ(pe.head_leaving, 0u);
    EXPECT_EQ(pe.head, 1u);
    EXPECT_EQ(pe.tail, 2u);
    EXPECT_EQ(pe.tail_leaving, 3u);

    // The first partner that is not a hydrogen is taken, whichever side of the bond it is on.
    MoleculeTemplate reversed = propylene();
    reversed.bonds.insert(reversed.bonds.begin(), Bond{7, 4, 1.0});  // a hydrogen on R4 comes first
    std::swap(reversed.bonds[4].i, reversed.bonds[4].j);                // (2, 4) becomes (4, 2)
    const PolymerIndices r = resolve_polymer_indices(reversed, std::nullopt, std::nullopt);
    EXPECT_EQ(r.tail, 2u);
}

TEST(ResolvePolymerIndices, FromHeavyAtoms) {
    struct Case {
        const char* smiles;
        std::optional<std::uint64_t> head, tail;
        std::optional<std::uint64_t> head_leaving;
        std::uint64_t head_atom, tail_atom;
        std::optional<std::uint64_t> tail_leaving;
    };
    // "CC": C0, C1, H2-4 on C0, H5-7 on C1. "CCC": H3-5 on C0, H6-7 on C1, H8-10 on C2.
    // "O=C=O": no hydrogen to leave.
    const Case cases[] = {
        {"CC", {}, {}, 2u, 0, 1, 5u},
        {"CCC", {}, {}, 3u, 0, 2, 8u},
        {"CCC", 1u, {}, 6u, 1, 2, 8u},
        {"CCC", {}, 0u, 3u, 0, 0, 3u},
        {"O=C=O", {}, {}, {}, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        const PolymerIndices r = resolve_polymer_indices(smiles_to_graph_template(c.smiles), c.head, c.tail);
        EXPECT_EQ(r.head_leaving, c.head_leaving);
        EXPECT_EQ(r.head, c.head_atom);
        EXPECT_EQ(r.tail, c.tail_atom);
        EXPECT_EQ(r.tail_leaving, c.tail_leaving);
    }
}

TEST(ResolvePolymerIndices, Refusals) {
    const MoleculeTemplate ccc = smiles_to_graph_template("CCC");
    EXPECT_EQ(message_of([&] { resolve_polymer_indices(ccc, std::nullopt, 5); }),
              "Head/Tail index out of bounds. Found 3 heavy atoms.");
    EXPECT_EQ(message_of([&] { resolve_polymer_indices(ccc, 3, std::nullopt); }),
              "Head/Tail index out of bounds. Found 3 heavy atoms.");
    // One attachment point, or three, would leave a chain with a dangling or a missing link.
    for (const char* smiles : {"*CC", "*", "*CC(*)C*"}) {
        const std::size_t n = count_attachment_atoms(smiles_to_graph_template(smiles));
        EXPECT_EQ(message_of([&] { resolve_polymer_indices(smiles_to_graph_template(smiles), std::nullopt, std::nullopt); }),
                  fmt::format("A polymer monomer needs exactly two attachment points (head and tail); this one has {}",
                              n))
            << smiles;
    }
    for (const char* smiles : {"[H][H]", "*.*"}) {
        EXPECT_EQ(message_of([&] { resolve_polymer_indices(smiles_to_graph_template(smiles), std::nullopt, std::nullopt); }),
                  "No heavy atoms found in template")
            << smiles;
    }
    EXPECT_EQ(message_of([] { resolve_polymer_indices(MoleculeTemplate{}, std::nullopt, std::nullopt); }),
              "No heavy atoms found in template");
    MoleculeTemplate broken = propylene();
    broken.bonds.push_back(Bond{4, 11, 1.0});
    EXPECT_EQ(message_of([&] { resolve_polymer_indices(broken, std::nullopt, std::nullopt); }),
              "Bond 11 joins atoms 5 and 12, but the structure has 11 atoms");
}

TEST(GrowChain, LayoutKeepsAtomsChargesAndLinks) {
    const MoleculeTemplate monomer = propylene();
    const MoleculeTemplate chain = build_straight_chain(monomer, propylene_params(3, std::nullopt));
    // 10 + 9 + 10 atoms; 9 + 8 + 9 monomer bonds and two link bonds.
    ASSERT_EQ(chain.atoms.size(), 29u);
    ASSERT_EQ(chain.bonds.size(), 28u);
    for (std::uint64_t k = 0; k < 3; ++k) {
        const auto copy = copy_atoms(chain, k);
        const auto kept = kept_atoms(k, 3);
        ASSERT_EQ(copy.size(), kept.size());
        for (std::size_t n = 0; n < kept.size(); ++n) {
            const Atom& source = monomer.atoms[kept[n]];
            const bool cap = source.element == "R";
            EXPECT_EQ(copy[n]->element, cap ? "H" : source.element);
            EXPECT_EQ(copy[n]->atom_type, cap ? "H" : source.atom_type);
            EXPECT_EQ(copy[n]->res_name, "PP");
            EXPECT_EQ(copy[n]->charge, source.charge);
            EXPECT_EQ(copy[n]->formal_charge, source.formal_charge);
        }
    }
    for (std::size_t i = 0; i < chain.atoms.size(); ++i) EXPECT_EQ(chain.atoms[i].id, i);
    // Link bonds follow each copy's own bonds: tail C2 of copy k-1 to head C1 of copy k.
    // Copy 0 holds chain atoms 0-9 (C1 = 1, C2 = 2); copy 1 holds 10-18 (C1 = 10, C2 = 11);
    // copy 2 holds 19-28 (C1 = 19).
    const Bond& link1 = chain.bonds[9 + 8];
    const Bond& link2 = chain.bonds.back();
    EXPECT_EQ(link1.i, 2u);
    EXPECT_EQ(link1.j, 10u);
    EXPECT_EQ(link2.i, 11u);
    EXPECT_EQ(link2.j, 19u);
    EXPECT_EQ(link1.order, 1.0);
    // Natural C_3-C_3 single bond: twice the covalent radius 0.757 Å, no order or
    // electronegativity correction between like atoms.
    EXPECT_NEAR(distance(chain, 2, 10), 1.514, 1e-9);
    EXPECT_NEAR(distance(chain, 11, 19), 1.514, 1e-9);
    // Copies are rigid: the C1-C2 and C2-C3 bonds keep the monomer's lengths.
    for (std::size_t c1 : {1u, 10u, 19u}) {
        EXPECT_NEAR(distance(chain, c1, c1 + 1), 1.5, 1e-9);
        EXPECT_NEAR(distance(chain, c1 + 1, c1 + 2), std::hypot(0.5, 1.4), 1e-9);
    }
}

// The backbone of a grown chain: every heavy atom whose bonds lie on the head-to-tail path.
// For these fixtures the backbone carbons are, per copy, the chain's C1 and C2.
std::vector<Eigen::Vector3d> backbone_positions(const MoleculeTemplate& chain, std::uint64_t degree) {
    std::vector<Eigen::Vector3d> out;
    for (std::uint64_t k = 0; k < degree; ++k) {
        const auto copy = copy_atoms(chain, k);
        const std::size_t offset = k == 0 ? 0 : 1;
        out.push_back(copy[1 - offset]->position);
        out.push_back(copy[2 - offset]->position);
    }
    return out;
}

double angle_degrees(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c) {
    return std::acos((a - b).normalized().dot((c - b).normalized())) * 180.0 / 3.14159265358979323846;
}

TEST(GrowChain, BackboneIsAnAllTransZigZag) {
    // Polyethylene from SMILES: every C-C-C-C torsion is trans, every backbone angle is the
    // monomer's R-C-C angle at that atom, so the chain is a planar zig-zag whose end-to-end
    // distance grows by 2 d sin(theta / 2) per monomer (d the C-C bond, theta the angle).
    const MoleculeTemplate monomer = smiles_to_graph_template("*CC*");
    const PolymerIndices r = resolve_polymer_indices(monomer, std::nullopt, std::nullopt);
    PolymerParams params;
    fill_absent_indices(params, r);
    params.degree = 12;
    const MoleculeTemplate chain = build_straight_chain(monomer, params);
    std::vector<Eigen::Vector3d> carbons;
    for (const Atom& a : chain.atoms) {
        if (a.element == "C") carbons.push_back(a.position);
    }
    ASSERT_EQ(carbons.size(), 24u);
    const auto& m = monomer.atoms;
    const double head_angle = angle_degrees(m[*r.head_leaving].position, m[r.head].position, m[r.tail].position);
    const double tail_angle = angle_degrees(m[r.head].position, m[r.tail].position, m[*r.tail_leaving].position);
    for (std::size_t i = 1; i + 1 < carbons.size(); ++i) {
        EXPECT_NEAR(angle_degrees(carbons[i - 1], carbons[i], carbons[i + 1]), i % 2 == 1 ? tail_angle : head_angle, 1e-6) << i;
    }
    for (std::size_t i = 0; i + 3 < carbons.size(); ++i) {
        EXPECT_NEAR(std::abs(dihedral_degrees(carbons[i], carbons[i + 1], carbons[i + 2], carbons[i + 3])), 180.0, 1e-6) << i;
    }
    // Planar: every carbon lies in the plane of the first three.
    const Eigen::Vector3d normal = (carbons[1] - carbons[0]).cross(carbons[2] - carbons[1]).normalized();
    for (const auto& c : carbons) EXPECT_NEAR((c - carbons[0]).dot(normal), 0.0, 1e-6);
}

TEST(GrowChain, MirroringFlipsStereocentresAndKeepsTheBackbone) {
    // The propylene unit turned and moved off the coordinate axes: syndiotactic copies 1, 3
    // have the opposite handedness at the CH carbon, the backbone is the isotactic one.
    MoleculeTemplate monomer = propylene();
    const Eigen::Matrix3d turn =
        (Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(-0.6, Eigen::Vector3d::UnitY())).toRotationMatrix();
    for (Atom& a : monomer.atoms) a.position = turn * a.position + Eigen::Vector3d(5.0, -2.0, 1.0);
    const std::uint64_t degree = 4;
    const MoleculeTemplate iso = build_straight_chain(monomer, propylene_params(degree, Tacticity::Isotactic));
    const MoleculeTemplate syndio = build_straight_chain(monomer, propylene_params(degree, Tacticity::Syndiotactic));
    ASSERT_EQ(syndio.atoms.size(), iso.atoms.size());
    for (std::uint64_t k = 0; k < degree; ++k) {
        const std::size_t offset = k == 0 ? 0 : 1;
        EXPECT_NEAR(handedness(copy_atoms(iso, k), offset), 1.89, 1e-9) << k;
        EXPECT_NEAR(handedness(copy_atoms(syndio, k), offset), k % 2 == 1 ? -1.89 : 1.89, 1e-9) << k;
    }
    const auto a = backbone_positions(iso, degree), b = backbone_positions(syndio, degree);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR((a[i] - b[i]).norm(), 0.0, 1e-9) << i;
    for (std::size_t n = 0; n < iso.bonds.size(); ++n) {
        EXPECT_NEAR(distance(syndio, syndio.bonds[n].i, syndio.bonds[n].j), distance(iso, iso.bonds[n].i, iso.bonds[n].j), 1e-9);
    }
}

TEST(GrowChain, NextFrameSetsTheTorsionAcrossTheLink) {
    const MoleculeTemplate monomer = propylene();
    const MonomerUnit unit = MonomerUnit::from(monomer, propylene_params(2, std::nullopt));
    for (double torsion : {kTrans, kGauchePlus, kGaucheMinus, 100.0}) {
        const CopyFrame first;
        const CopyFrame second = unit.next_frame(first, unit.zigzag, unit.zigzag, torsion);
        // C1, C2 of the first copy and C1, C2 of the second.
        const double phi = dihedral_degrees(first.apply(unit.zigzag[1]), first.apply(unit.zigzag[2]),
                                            second.apply(unit.zigzag[1]), second.apply(unit.zigzag[2]));
        EXPECT_NEAR(phi, torsion, 1e-9);
        EXPECT_NEAR((second.apply(unit.zigzag[1]) - first.apply(unit.zigzag[2])).norm(), 1.514, 1e-9);
        // The new head sits where the previous tail cap pointed.
        const Eigen::Vector3d cap_direction = (first.apply(unit.zigzag[4]) - first.apply(unit.zigzag[2])).normalized();
        EXPECT_NEAR((second.apply(unit.zigzag[1]) - first.apply(unit.zigzag[2])).normalized().dot(cap_direction), 1.0, 1e-12);
        EXPECT_NEAR((second.rotation.transpose() * second.rotation - Eigen::Matrix3d::Identity()).norm(), 0.0, 1e-12);
    }
    // Internal torsions: R0-C1-C2-R4 is trans in the zig-zag and follows with_torsions.
    EXPECT_EQ(unit.rotatable.size(), 1u);
    EXPECT_NEAR(std::abs(dihedral_degrees(unit.zigzag[0], unit.zigzag[1], unit.zigzag[2], unit.zigzag[4])), 180.0, 1e-9);
    const auto gauche = unit.with_torsions(unit.zigzag, {kGaucheMinus});
    EXPECT_NEAR(dihedral_degrees(gauche[0], gauche[1], gauche[2], gauche[4]), -60.0, 1e-9);
}

TEST(GrowChain, AtacticCopiesArePlainOrMirrored) {
    const MoleculeTemplate monomer = propylene();
    const std::uint64_t degree = 64;
    const MoleculeTemplate chain = build_straight_chain(monomer, propylene_params(degree, Tacticity::Atactic));
    int mirrored = 0;
    for (std::uint64_t k = 0; k < degree; ++k) {
        const auto copy = copy_atoms(chain, k);
        const double h = handedness(copy, k == 0 ? 0 : 1);
        EXPECT_NEAR(std::abs(h), 1.89, 1e-9) << k;
        mirrored += h < 0 ? 1 : 0;
    }
    // Each copy is mirrored with probability one half; all 64 alike has probability 2^-63.
    EXPECT_GT(mirrored, 0);
    EXPECT_LT(mirrored, 64);
}

TEST(GrowChain, PolyethyleneFromSmiles) {
    const MoleculeTemplate monomer = smiles_to_graph_template("*CC*");
    const PolymerIndices r = resolve_polymer_indices(monomer, std::nullopt, std::nullopt);
    PolymerParams params;
    params.head_leaving_index = r.head_leaving;
    params.head_index = r.head;
    params.tail_index = r.tail;
    params.tail_leaving_index = r.tail_leaving;
    params.degree = 3;
    const MoleculeTemplate chain = build_straight_chain(monomer, params);
    // 3 x 2 carbons, 12 monomer hydrogens, 2 end hydrogens from the outer R atoms.
    ASSERT_EQ(chain.atoms.size(), 20u);
    EXPECT_EQ(chain.bonds.size(), 19u);
    int carbons = 0, hydrogens = 0;
    std::vector<int> per_copy(3, 0);
    for (const Atom& a : chain.atoms) {
        EXPECT_NE(a.element, "R");
        carbons += a.element == "C";
        hydrogens += a.element == "H";
        ASSERT_GE(a.res_id, 1u);
        ASSERT_LE(a.res_id, 3u);
        ++per_copy[a.res_id - 1];
    }
    EXPECT_EQ(carbons, 6);
    EXPECT_EQ(hydrogens, 14);
    EXPECT_EQ(per_copy, (std::vector<int>{7, 6, 7}));
    EXPECT_EQ(chain.atoms.front().element, "H");  // the head cap
    // One C-C bond inside each copy and two joins, all single; joins have the natural C_3-C_3
    // length, 2 x 0.757 Å.
    int cc = 0;
    for (const Bond& b : chain.bonds) {
        if (chain.atoms[b.i].element == "C" && chain.atoms[b.j].element == "C") {
            ++cc;
            EXPECT_EQ(b.order, 1.0);
            if (chain.atoms[b.i].res_id != chain.atoms[b.j].res_id) {
                EXPECT_EQ(chain.atoms[b.j].res_id, chain.atoms[b.i].res_id + 1);
                EXPECT_NEAR(distance(chain, b.i, b.j), 1.514, 1e-9);
            }
        }
    }
    EXPECT_EQ(cc, 5);
}

TEST(GrowChain, DegreeOneKeepsBothCaps) {
    const MoleculeTemplate monomer = propylene();
    const MoleculeTemplate chain = build_straight_chain(monomer, propylene_params(1, Tacticity::Syndiotactic));
    ASSERT_EQ(chain.atoms.size(), 11u);
    EXPECT_EQ(chain.bonds.size(), 10u);
    for (std::size_t i = 0; i < 11; ++i) {
        const bool cap = i == 0 || i == 4;
        EXPECT_EQ(chain.atoms[i].element, cap ? "H" : monomer.atoms[i].element) << i;
        EXPECT_EQ(chain.atoms[i].res_id, 1u);
    }
    // The caps (bonds 0 and 3) take the natural C_3-H_ length: 0.757 + 0.354 Å less the
    // electronegativity correction 0.757 x 0.354 x (sqrt(5.343) - sqrt(4.528))^2 /
    // (5.343 x 0.757 + 4.528 x 0.354) = 0.0016 Å; the other bonds keep the monomer's lengths.
    for (std::size_t b = 0; b < chain.bonds.size(); ++b) {
        const double expected = b == 0 || b == 3 ? 1.1094 : distance(monomer, monomer.bonds[b].i, monomer.bonds[b].j);
        EXPECT_NEAR(distance(chain, chain.bonds[b].i, chain.bonds[b].j), expected, b == 0 || b == 3 ? 1e-4 : 1e-9) << b;
    }
}

TEST(GrowChain, NonLeavingRAtomsAreDropped) {
    // Without leaving indices both R atoms go, in every copy.
    PolymerParams params = propylene_params(2, std::nullopt);
    params.head_leaving_index.reset();
    params.tail_leaving_index.reset();
    const MoleculeTemplate chain = build_straight_chain(propylene(), params);
    ASSERT_EQ(chain.atoms.size(), 18u);
    EXPECT_EQ(chain.bonds.size(), 2u * 8u + 1u);
    for (const Atom& a : chain.atoms) EXPECT_NE(a.element, "R");
}

TEST(GrowChain, UndefinedMirrorFrameLeavesCopiesUnmirrored) {
    // Head and tail closer than 0.1 Å and no leaving atoms: the copies still join at finite,
    // bonded positions.
    MoleculeTemplate close;
    close.atoms = {atom("C", 0.0, 0.0, 0.0), atom("C", 0.03, 0.04, 0.0), atom("H", 0.0, 1.0, 0.0)};
    close.bonds = {{0, 1, 1.0}, {0, 2, 1.0}};
    PolymerParams params;
    params.tail_index = 1;
    params.degree = 3;
    params.tacticity = Tacticity::Syndiotactic;
    const MoleculeTemplate a = build_straight_chain(with_ids(close), params);
    ASSERT_EQ(a.atoms.size(), 9u);
    for (const Atom& atom : a.atoms) EXPECT_TRUE(atom.position.allFinite());
    EXPECT_GT(distance(a, 1, 3), 1.3);
    EXPECT_LT(distance(a, 1, 3), 1.6);

    // Leaving atoms in line with the axis: R-C#C-R along x has no backbone plane.
    MoleculeTemplate line;
    line.atoms = {atom("R", -1.0, 0.0, 0.0), atom("C", 0.0, 0.0, 0.0), atom("C", 1.2, 0.0, 0.0), atom("R", 2.2, 0.0, 0.0)};
    line.bonds = {{0, 1, 1.0}, {1, 2, 3.0}, {2, 3, 1.0}};
    for (Tacticity t : {Tacticity::Syndiotactic, Tacticity::Atactic}) {
        PolymerParams p;
        p.head_leaving_index = 0;
        p.head_index = 1;
        p.tail_index = 2;
        p.tail_leaving_index = 3;
        p.degree = 4;
        p.tacticity = t;
        const MoleculeTemplate chain = build_straight_chain(with_ids(line), p);
        p.tacticity = Tacticity::Isotactic;
        const MoleculeTemplate iso = build_straight_chain(with_ids(line), p);
        ASSERT_EQ(chain.atoms.size(), 10u);
        for (std::size_t i = 0; i < chain.atoms.size(); ++i) {
            EXPECT_TRUE(chain.atoms[i].position.allFinite());
            EXPECT_EQ(chain.atoms[i].position, iso.atoms[i].position) << i;
        }
    }
}

TEST(GrowChain, EndGroupsTakeThePlaceOfTheCaps) {
    const MoleculeTemplate monomer = propylene();
    const MoleculeTemplate capped = build_straight_chain(monomer, propylene_params(2, Tacticity::Isotactic));
    PolymerParams params = propylene_params(2, Tacticity::Isotactic);
    params.end_groups = {"C*", "*O"};
    const MoleculeTemplate chain = build_straight_chain(monomer, params);
    // Copy 1 keeps monomer atoms 1-3 and 5-10, then the methyl (C, 3 H); copy 2 the same nine,
    // then the hydroxyl (O, H): 9 + 4 + 9 + 2 atoms. The capped chain is 10 + 10 atoms, its
    // head cap first and its tail cap at 10 + 3.
    ASSERT_EQ(chain.atoms.size(), 24u);
    EXPECT_EQ(chain.bonds.size(), 23u);
    const std::vector<std::string> group_elements = {"C", "H", "H", "H"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(chain.atoms[9 + i].element, group_elements[i]) << i;
    EXPECT_EQ(chain.atoms[22].element, "O");
    EXPECT_EQ(chain.atoms[23].element, "H");
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(chain.atoms[i].res_id, i < 13 ? 1u : 2u) << i;
    const auto bonded = [&](std::size_t a, std::size_t b) {
        return std::any_of(chain.bonds.begin(), chain.bonds.end(), [&](const Bond& bond) {
            return (bond.i == a && bond.j == b) || (bond.i == b && bond.j == a);
        });
    };
    // The methyl carbon joins the head (monomer atom 1) of copy 1, the oxygen the tail (monomer
    // atom 2) of copy 2.
    EXPECT_TRUE(bonded(9, 0));
    EXPECT_TRUE(bonded(22, 14));
    EXPECT_TRUE(bonded(22, 23));
    // The chain's own atoms stay where they were; each group's anchor lies along its cap's bond
    // at the natural UFF length: C_3-C_3 2 x 0.757 Å; C_3-O_3 0.757 + 0.658 Å less
    // 0.757 x 0.658 x (sqrt(8.741) - sqrt(5.343))^2 / (5.343 x 0.757 + 8.741 x 0.658) = 0.0212 Å.
    const std::size_t same[][2] = {{0, 1}, {1, 2}, {8, 9}, {13, 10}, {14, 11}, {21, 19}};
    for (const auto& pair : same) {
        EXPECT_LT((chain.atoms[pair[0]].position - capped.atoms[pair[1]].position).norm(), 1e-9) << pair[0];
    }
    const auto along_cap = [&](std::size_t end, std::size_t cap, double length) {
        const Eigen::Vector3d from = capped.atoms[end].position;
        return Eigen::Vector3d(from + length * (capped.atoms[cap].position - from).normalized());
    };
    EXPECT_LT((chain.atoms[9].position - along_cap(1, 0, 1.514)).norm(), 1e-9);
    EXPECT_LT((chain.atoms[22].position - along_cap(11, 13, 1.3938)).norm(), 1e-3);
    // Turned about its bond, a group keeps clear of the chain: its atoms and the chain's more
    // than two bonds apart are at least 2.0 Å apart.
    const auto in_group = [](std::size_t a) { return (a >= 9 && a < 13) || a >= 22; };
    for (std::size_t i = 0; i < chain.atoms.size(); ++i) {
        for (std::size_t j = 0; j < chain.atoms.size(); ++j) {
            if (!in_group(i) || in_group(j) || bonded(i, j)) continue;
            bool two_bonds = false;
            for (std::size_t k = 0; k < chain.atoms.size(); ++k) two_bonds = two_bonds || (bonded(i, k) && bonded(k, j));
            if (!two_bonds) EXPECT_GE(distance(chain, i, j), 2.0) << i << " " << j;
        }
    }
}

TEST(GrowChain, EndGroupRefusals) {
    const MoleculeTemplate monomer = propylene();
    struct Case {
        EndGroupSmiles ends;
        const char* message;
    };
    const Case cases[] = {
        {{"CC", std::nullopt}, "The head end group 'CC' needs exactly one attachment point (*); it has 0"},
        {{std::nullopt, "*CC*"}, "The tail end group '*CC*' needs exactly one attachment point (*); it has 2"},
    };
    for (const Case& c : cases) {
        PolymerParams params = propylene_params(3, Tacticity::Isotactic);
        params.end_groups = c.ends;
        EXPECT_EQ(message_of([&] { build_straight_chain(monomer, params); }), c.message);
        EXPECT_EQ(message_of([&] { lay_out_chain(monomer, params); }), c.message);
    }
}

TEST(GrowChain, Refusals) {
    const MoleculeTemplate monomer = propylene();
    struct Case {
        std::function<void(PolymerParams&)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](PolymerParams& p) { p.degree = 0; }, "The degree of a polymer chain must be at least 1"},
        {[](PolymerParams& p) { p.head_index = 11; }, "Head index 11 is out of range: the monomer has 11 atoms"},
        {[](PolymerParams& p) { p.tail_index = 40; }, "Tail index 40 is out of range: the monomer has 11 atoms"},
        {[](PolymerParams& p) { p.head_leaving_index = 11; },
         "Head leaving index 11 is out of range: the monomer has 11 atoms"},
        {[](PolymerParams& p) { p.tail_leaving_index = UINT64_MAX; },
         "Tail leaving index 18446744073709551615 is out of range: the monomer has 11 atoms"},
    };
    for (const Case& c : cases) {
        PolymerParams params = propylene_params(3, Tacticity::Syndiotactic);
        c.change(params);
        EXPECT_EQ(message_of([&] { build_straight_chain(monomer, params); }), c.message);
    }
    for (auto t : {Tacticity::Isotactic, Tacticity::Syndiotactic}) {
        MoleculeTemplate broken = monomer;
        broken.bonds.push_back(Bond{3, 11, 1.0});
        EXPECT_EQ(message_of([&] { build_straight_chain(broken, propylene_params(3, t)); }),
                  "Bond 11 joins atoms 4 and 12, but the structure has 11 atoms");
    }
    // An empty monomer has no head atom; without a tail index the last atom is not looked up.
    EXPECT_EQ(message_of([] { build_straight_chain(MoleculeTemplate{}, PolymerParams{}); }),
              "Head index 0 is out of range: the monomer has 0 atoms");
}

}  // namespace
