#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolt/construct/smiles_template.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using namespace zolt::construct;

namespace {

// Hydrogens bonded to each atom that is not itself an added hydrogen.
std::vector<int> hydrogens_per_heavy_atom(const MoleculeTemplate& mol, std::size_t heavy) {
    std::vector<int> count(heavy, 0);
    for (const Bond& bond : mol.bonds) {
        if (bond.j >= heavy) {
            EXPECT_LT(bond.i, heavy);
            EXPECT_EQ(mol.atoms[bond.j].element, "H");
            ++count[bond.i];
        }
    }
    return count;
}

struct Case {
    const char* smiles;
    std::vector<std::string> elements;    // string atoms
    std::vector<int> hydrogens;           // per string atom
    std::vector<float> formal_charges;    // per string atom
    std::vector<double> orders;           // heavy-atom bonds in order
};

TEST(SmilesTemplate, HydrogensChargesAndBondOrders) {
    const Case cases[] = {
        {"C", {"C"}, {4}, {0}, {}},
        {"O", {"O"}, {2}, {0}, {}},
        {"[O-]", {"O"}, {0}, {-1}, {}},
        {"[OH-]", {"O"}, {1}, {-1}, {}},
        {"c1ccccc1", {"C", "C", "C", "C", "C", "C"}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0},
         {1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        {"Cc1ccccc1", {"C", "C", "C", "C", "C", "C", "C"}, {3, 0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0},
         {1.0, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        // an aromatic atom bonded to an aliphatic one without a symbol is single; ":" is aromatic
        {"c1ccccc1-c1ccccc1", {"C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C"},
         {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1}, std::vector<float>(12, 0.0f),
         {1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.0, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        {"C:C", {"C", "C"}, {3, 3}, {0, 0}, {1.5}},     // 4 - 1.5 = 2.5 rounds away from zero
        {"c1cc[nH]c1", {"C", "C", "C", "N", "C"}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1.5, 1.5, 1.5, 1.5, 1.5}},
        {"n1ccccc1", {"N", "C", "C", "C", "C", "C"}, {0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0},
         {1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        {"o1cccc1", {"O", "C", "C", "C", "C"}, {0, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1.5, 1.5, 1.5, 1.5, 1.5}},
        {"[se]1cccc1", {"Se", "C", "C", "C", "C"}, {0, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1.5, 1.5, 1.5, 1.5, 1.5}},
        {"[NH4+]", {"N"}, {4}, {1}, {}},
        {"[N+]", {"N"}, {4}, {1}, {}},
        {"C[N+](=O)[O-]", {"C", "N", "O", "O"}, {3, 0, 0, 0}, {0, 1, 0, -1}, {1.0, 2.0, 1.0}},
        {"CC(=O)[O-]", {"C", "C", "O", "O"}, {3, 0, 0, 0}, {0, 0, 0, -1}, {1.0, 2.0, 1.0}},
        {"[C]", {"C"}, {4}, {0}, {}},
        {"[CH0]", {"C"}, {4}, {0}, {}},
        {"[CH2]", {"C"}, {2}, {0}, {}},
        {"[CH5]", {"C"}, {4}, {0}, {}},
        {"[CH3-]", {"C"}, {3}, {-1}, {}},
        {"[C-]", {"C"}, {0}, {-1}, {}},
        {"[C+5]", {"C"}, {4}, {0}, {}},
        {"[Fe+2]", {"Fe"}, {0}, {2}, {}},
        {"[Ca-4]", {"Ca"}, {0}, {-4}, {}},
        {"*CC*", {"R", "C", "C", "R"}, {0, 2, 2, 0}, {0, 0, 0, 0}, {1.0, 1.0, 1.0}},
        {"[*]C", {"R", "C"}, {0, 3}, {0, 0}, {1.0}},
        {"C/C=C/C", {"C", "C", "C", "C"}, {3, 1, 1, 3}, {0, 0, 0, 0}, {1.0, 2.0, 1.0}},
        {"C[C@@H](O)N", {"C", "C", "O", "N"}, {3, 1, 1, 2}, {0, 0, 0, 0}, {1.0, 1.0, 1.0}},
        {"C#N", {"C", "N"}, {1, 0}, {0, 0}, {3.0}},
        {"O=C=O", {"O", "C", "O"}, {0, 0, 0}, {0, 0, 0}, {2.0, 2.0}},
        {"ClCBr", {"Cl", "C", "Br"}, {0, 2, 0}, {0, 0, 0}, {1.0, 1.0}},
        {"FI", {"F", "I"}, {0, 0}, {0, 0}, {1.0}},
        {"PS", {"P", "S"}, {2, 1}, {0, 0}, {1.0}},
        {"C$C", {"C", "C"}, {3, 3}, {0, 0}, {1.0}},
        {"[H]", {"H"}, {1}, {0}, {}},
        {"[2H]C", {"H", "C"}, {0, 3}, {0, 0}, {1.0}},
        {"B", {"B"}, {0}, {0}, {}},
        {"[Xe]", {"Xe"}, {0}, {0}, {}},
        {"C.C", {"C", "C"}, {4, 4}, {0, 0}, {}},
        {"C1CC1", {"C", "C", "C"}, {2, 2, 2}, {0, 0, 0}, {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        const MoleculeTemplate mol = smiles_to_graph_template(c.smiles);
        const std::size_t heavy = c.elements.size();
        int total_h = 0;
        for (int h : c.hydrogens) total_h += h;
        ASSERT_EQ(mol.atoms.size(), heavy + static_cast<std::size_t>(total_h));
        ASSERT_EQ(mol.bonds.size(), c.orders.size() + static_cast<std::size_t>(total_h));
        for (std::size_t k = 0; k < heavy; ++k) {
            EXPECT_EQ(mol.atoms[k].element, c.elements[k]) << k;
            EXPECT_EQ(mol.atoms[k].atom_type, c.elements[k]) << k;
            EXPECT_EQ(mol.atoms[k].formal_charge, c.formal_charges[k]) << k;
        }
        for (std::size_t b = 0; b < c.orders.size(); ++b) {
            EXPECT_LT(mol.bonds[b].j, heavy);
            EXPECT_EQ(mol.bonds[b].order, c.orders[b]) << b;
        }
        for (std::size_t b = c.orders.size(); b < mol.bonds.size(); ++b) EXPECT_EQ(mol.bonds[b].order, 1.0);
        EXPECT_EQ(hydrogens_per_heavy_atom(mol, heavy), c.hydrogens);
    }
}

TEST(SmilesTemplate, RecordsAndOrder) {
    // "CO": C 0, O 1, then the three hydrogens of C and the one of O.
    const MoleculeTemplate mol = smiles_to_graph_template("CO");
    ASSERT_EQ(mol.atoms.size(), 6u);
    for (std::size_t k = 0; k < mol.atoms.size(); ++k) {
        const Atom& a = mol.atoms[k];
        EXPECT_EQ(a.id, k);
        EXPECT_EQ(a.res_name, "MOL");
        EXPECT_EQ(a.res_id, 0u);
        EXPECT_EQ(a.charge, 0.0);
        EXPECT_EQ(a.atom_type, a.element);
    }
    const std::pair<std::uint64_t, std::uint64_t> bonds[] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}};
    ASSERT_EQ(mol.bonds.size(), 5u);
    for (std::size_t b = 0; b < 5; ++b) {
        EXPECT_EQ(mol.bonds[b].i, bonds[b].first) << b;
        EXPECT_EQ(mol.bonds[b].j, bonds[b].second) << b;
    }
    // The ring bond of "C1CCC1" is listed at atom 0 first, where its number is written.
    const MoleculeTemplate ring = smiles_to_graph_template("C1CCC1");
    EXPECT_EQ(ring.bonds[0].j, 3u);
    EXPECT_EQ(ring.bonds[1].j, 1u);
}

TEST(SmilesTemplate, StartPositions) {
    // The main chain steps 1.5 Å along x, zig-zagging to z = -0.5 / +0.5; a branch leaves across
    // its atom's chain (+y, -y, -z, +z in turn, mirrored at odd main-chain atoms) and goes on in
    // its own direction; every string atom is then shaken by less than 0.3 Å in y and z. Hydrogen
    // j of an atom sits 1.1 Å along +y, -y, +z, -z (j mod 4) from it, within 0.1 Å per axis.
    struct Case {
        const char* smiles;
        std::vector<Eigen::Vector3d> centres;
    };
    const Case cases[] = {
        {"CCCC", {{0, 0, -0.5}, {1.5, 0, 0.5}, {3, 0, -0.5}, {4.5, 0, 0.5}}},
        // N is the third main-chain atom (even): its branch goes along +y.
        {"CCN(C)C", {{0, 0, -0.5}, {1.5, 0, 0.5}, {3, 0, -0.5}, {3, 1.5, -0.5}, {4.5, 0, 0.5}}},
        // Two branches at the second main-chain atom (odd, mirrored): -y, then +y.
        {"CC(C)(C)C(C)C",
         {{0, 0, -0.5}, {1.5, 0, 0.5}, {1.5, -1.5, 0.5}, {1.5, 1.5, 0.5}, {3, 0, -0.5}, {3, 1.5, -0.5}, {4.5, 0, 0.5}}},
        // A branch within a branch leaves across its parent's branch (-y), along -z; the branch
        // then goes on along -y.
        {"CC(CC(C)C)C",
         {{0, 0, -0.5}, {1.5, 0, 0.5}, {1.5, -1.5, 0.5}, {1.5, -3, 0.5}, {1.5, -3, -1}, {1.5, -4.5, 0.5}, {3, 0, -0.5}}},
    };
    const Eigen::Vector3d offsets[4] = {{0, 1.1, 0}, {0, -1.1, 0}, {0, 0, 1.1}, {0, 0, -1.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        const std::size_t n = c.centres.size();
        for (int run = 0; run < 20; ++run) {
            const MoleculeTemplate mol = smiles_to_graph_template(c.smiles);
            for (std::size_t k = 0; k < n; ++k) {
                const Eigen::Vector3d shake = mol.atoms[k].position - c.centres[k];
                EXPECT_EQ(shake.x(), 0.0) << k;
                EXPECT_GE(shake.y(), -0.3) << k;
                EXPECT_LT(shake.y(), 0.3) << k;
                EXPECT_GE(shake.z(), -0.3) << k;
                EXPECT_LT(shake.z(), 0.3) << k;
            }
            std::vector<int> seen(n, 0);
            for (const Bond& bond : mol.bonds) {
                if (bond.j < n) continue;
                const Eigen::Vector3d jitter =
                    mol.atoms[bond.j].position - mol.atoms[bond.i].position - offsets[seen[bond.i]++ % 4];
                EXPECT_LT(jitter.cwiseAbs().maxCoeff(), 0.1 + 1e-12);
            }
        }
    }
}

TEST(SmilesTemplate, ReaderFaultsPassThrough) {
    auto message = [](const char* smiles) -> std::string {
        try {
            smiles_to_graph_template(smiles);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message("C1CC"), "Failed to build graph: unclosed ring bond 1 at position 1");
    EXPECT_EQ(message("C(C"), "Failed to parse SMILES 'C(C': unclosed branch opened at position 1");
    // Eight neighbours (SF6 with two more) pass; nine branches on one carbon have no geometry.
    EXPECT_EQ(message("S(F)(F)(F)(F)(F)(F)(F)F"), "");
    EXPECT_EQ(message("C(C)(C)(C)(C)(C)(C)(C)(C)C"),
              "The atom \"C\" at position 0 of the SMILES has 9 bonded neighbours; a molecule template allows at most 8 "
              "per atom");
}

}  // namespace
