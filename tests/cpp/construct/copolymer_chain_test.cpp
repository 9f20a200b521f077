#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zolt/construct/polymer.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/random.hpp"

using namespace zolt;
using namespace zolt::construct;

namespace {

// A monomer from SMILES with 3D coordinates and its attachment indices resolved.
ChainMonomer monomer(const std::string& smiles, const std::string& key, std::optional<Tacticity> tacticity) {
    ChainMonomer m{smiles_to_graph_template(smiles), {}, key};
    prepare_template(m.molecule);
    m.params.tacticity = tacticity;
    complete_polymer_indices(m.molecule, m.params);
    return m;
}

const std::vector<ChainMonomer>& styrene_mma_butadiene() {
    static const std::vector<ChainMonomer> monomers{monomer("*CC(c1ccccc1)*", "STY", Tacticity::Syndiotactic),
                                                    monomer("*CC(C)(C(=O)OC)*", "MMA", Tacticity::Syndiotactic),
                                                    monomer("*CC=CC*", "BUT", Tacticity::Syndiotactic)};
    return monomers;
}

double distance(const MoleculeTemplate& m, std::size_t i, std::size_t j) {
    return (m.atoms[i].position - m.atoms[j].position).norm();
}

}  // namespace

TEST(Copolymer, StereocentresAreFoundPerMonomer) {
    struct Case {
        const char* smiles;
        bool stereo;
    };
    const Case cases[] = {
        {"*CC*", false},              // CH2-CH2
        {"*CC(C)*", true},            // CH(CH3)
        {"*CC(C)(C)*", false},        // C(CH3)2: two alike side groups
        {"*CC=CC*", false},           // sp2 backbone carbons have three partners
        {"*CC(c1ccccc1)*", true},     // CH(phenyl)
        {"*CC(C)(C(=O)OC)*", true},   // C(CH3)(CO2CH3)
        {"*CC(F)(Cl)*", true},
        {"*CC(CC)(CC)*", false},      // two ethyl groups
        {"*CC(CC)(CO)*", true},       // ethyl and hydroxymethyl differ two bonds out
    };
    for (const Case& c : cases) {
        const MoleculeTemplate m = smiles_to_graph_template(c.smiles);
        PolymerParams p;
        complete_polymer_indices(m, p);
        EXPECT_EQ(has_stereocentre(m, p), c.stereo) << c.smiles;
    }
}

TEST(Copolymer, LayoutCountsNamesAndJoinsEveryMonomer) {
    // STY: C8H8 (16 atoms), MMA: C5H8O2 (15), BUT: C4H6 (10), each with two attachment points.
    // S M B M S: 16 + 15 + 10 + 15 + 16 = 72 atoms plus the two end hydrogens = 74. The chain
    // is a tree but for the two phenyl rings: 73 + 2 = 75 bonds.
    const auto& monomers = styrene_mma_butadiene();
    const std::vector<std::size_t> order{0, 1, 2, 1, 0};
    const MoleculeTemplate chain = build_straight_sequence(monomers, order);
    ASSERT_EQ(chain.atoms.size(), 74u);
    EXPECT_EQ(chain.bonds.size(), 75u);
    const std::vector<std::string> names{"STY", "MMA", "BUT", "MMA", "STY"};
    std::map<std::string, int> per_residue;
    for (const Atom& a : chain.atoms) {
        EXPECT_NE(a.element, "R");
        ASSERT_GE(a.res_id, 1u);
        EXPECT_EQ(a.res_name, names[a.res_id - 1]) << a.id;
        ++per_residue[a.res_name];
    }
    // The caps count with the first and last copies: 2 x (16 + 1) styrene atoms.
    EXPECT_EQ(per_residue["STY"], 34);
    EXPECT_EQ(per_residue["MMA"], 30);
    EXPECT_EQ(per_residue["BUT"], 10);

    // Bonds: none outside 0.9-1.8 A, no carbon with more than four partners, and every link
    // (between residues) a single C-C bond of the natural C_3-C_3 length 1.514 A, except the
    // butadiene ends (C_3 as well: *CC=CC* links through its CH2 carbons).
    std::vector<int> partners(chain.atoms.size(), 0);
    int links = 0;
    for (const Bond& b : chain.bonds) {
        ++partners[b.i];
        ++partners[b.j];
        const double d = distance(chain, b.i, b.j);
        EXPECT_GT(d, 0.9);
        EXPECT_LT(d, 1.8);
        if (chain.atoms[b.i].res_id == chain.atoms[b.j].res_id) continue;
        ++links;
        EXPECT_EQ(b.order, 1.0);
        EXPECT_EQ(chain.atoms[b.i].element, "C");
        EXPECT_EQ(chain.atoms[b.j].element, "C");
        EXPECT_NEAR(d, 1.514, 1e-3);
    }
    EXPECT_EQ(links, 4);
    for (std::size_t a = 0; a < chain.atoms.size(); ++a) {
        if (chain.atoms[a].element == "C") EXPECT_LE(partners[a], 4) << a;
        if (chain.atoms[a].element == "H") EXPECT_EQ(partners[a], 1) << a;
    }
}

TEST(Copolymer, TacticityMirrorsOnlyStereocentreMonomers) {
    // Syndiotactic S B S B S B S: butadiene has no stereocentre, so the styrene copies alone
    // alternate: plain, mirrored, plain, mirrored.
    const auto& monomers = styrene_mma_butadiene();
    const std::vector<std::size_t> order{0, 2, 0, 2, 0, 2, 0};
    const ChainLayout layout = lay_out_sequence(monomers, order);
    EXPECT_EQ(layout.mirrored, (std::vector<bool>{false, false, true, false, false, false, true}));
    EXPECT_EQ(layout.monomer_of, order);

    // Atactic: each stereocentre copy mirrored with probability one half, never butadiene.
    std::vector<ChainMonomer> atactic = monomers;
    for (ChainMonomer& m : atactic) m.params.tacticity = Tacticity::Atactic;
    std::vector<std::size_t> long_order;
    for (int k = 0; k < 200; ++k) long_order.push_back(k % 3);
    util::thread_rng().seed(7);
    const ChainLayout mixed = lay_out_sequence(atactic, long_order);
    int mirrored = 0, stereo = 0;
    for (std::size_t k = 0; k < long_order.size(); ++k) {
        if (long_order[k] == 2) {
            EXPECT_FALSE(mixed.mirrored[k]) << k;
            continue;
        }
        ++stereo;
        mirrored += mixed.mirrored[k];
    }
    // 134 draws with p = 1/2: mean 67, standard deviation 5.8.
    EXPECT_EQ(stereo, 134);
    EXPECT_NEAR(mirrored, 67, 30);
}

TEST(Copolymer, EndGroupsJoinTheFirstAndLastMonomers) {
    std::vector<ChainMonomer> monomers = styrene_mma_butadiene();
    for (ChainMonomer& m : monomers) m.params.end_groups = {"C*", "*O"};
    // M S: MMA's 15 atoms and styrene's 16 without attachment points, a methyl (C, 3 H) and a
    // hydroxyl (O, H): 37 atoms.
    const ChainLayout layout = lay_out_sequence(monomers, {1, 0});
    const MoleculeTemplate& chain = layout.chain;
    ASSERT_EQ(chain.atoms.size(), 37u);
    // The groups' atoms follow the monomer's in index_of: "C*" is C, R, 3 H (5 atoms), "*O" is
    // R, O, H. The methyl carbon joins MMA's head, in its residue; the oxygen styrene's tail.
    const std::size_t methyl = layout.index_of[0][monomers[1].molecule.atoms.size()];
    const std::size_t hydroxyl = layout.index_of[1][monomers[0].molecule.atoms.size() + 5 + 1];
    EXPECT_EQ(chain.atoms[methyl].element, "C");
    EXPECT_EQ(chain.atoms[methyl].res_name, "MMA");
    EXPECT_EQ(chain.atoms[hydroxyl].element, "O");
    EXPECT_EQ(chain.atoms[hydroxyl].res_name, "STY");
    const std::size_t mma_head = layout.index_of[0][*monomers[1].params.head_index];
    const std::size_t sty_tail = layout.index_of[1][*monomers[0].params.tail_index];
    int found = 0;
    for (const Bond& b : chain.bonds) {
        found += (b.i == methyl && b.j == mma_head) || (b.j == methyl && b.i == mma_head);
        found += (b.i == hydroxyl && b.j == sty_tail) || (b.j == hydroxyl && b.i == sty_tail);
    }
    EXPECT_EQ(found, 2);
}
