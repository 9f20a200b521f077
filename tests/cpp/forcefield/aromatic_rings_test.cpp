// Aromatic rings written in Kekulé form: after conversion to the force-field model they carry the
// bond orders and UFF types of the same molecule written with aromatic atoms in SMILES. The
// expected orders come from the SMILES reader's aromatic flags, not from the perception.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "zolt/construct/smiles_template.hpp"
#include "zolt/forcefield/aromatic_rings.hpp"
#include "zolt/forcefield/relaxation.hpp"

using namespace zolt;

namespace {

using OrderMap = std::map<std::pair<std::size_t, std::size_t>, float>;

OrderMap orders_of(const std::vector<forcefield::TypedBond>& bonds) {
    OrderMap out;
    for (const auto& b : bonds) out[{std::min(b.i, b.j), std::max(b.i, b.j)}] = b.order;
    return out;
}

std::vector<std::string> types_of(const forcefield::TypedSystem& s) {
    std::vector<std::string> out;
    for (const auto& a : s.atoms) out.push_back(a.uff_type);
    return out;
}

}  // namespace

TEST(AromaticRings, KekuleFormsTypedLikeAromaticSmiles) {
    // Each pair writes the atoms in the same order, so atoms and bonds correspond one to one.
    struct Case {
        const char* kekule;
        const char* aromatic;
    };
    const Case cases[] = {
        {"C1=CC=CC=C1", "c1ccccc1"},
        {"CC1=CC=CC=C1", "Cc1ccccc1"},
        {"C=CC1=CC=CC=C1", "C=Cc1ccccc1"},  // the vinyl double bond stays double
        {"C1=CC=NC=C1", "c1ccncc1"},
        {"C1=COC=C1", "c1cocc1"},
        {"C1=CNC=C1", "c1c[nH]cc1"},
        {"C1=CSC=C1", "c1cscc1"},
        {"C1=CN=CN1", "c1cnc[nH]1"},
        {"C1=C[NH+]=CN1", "c1c[nH+]c[nH]1"},
        // Naphthalene with the fusion bond single (the second ring counts on double bonds of the
        // first) and with it double.
        {"C1=CC=C2C=CC=CC2=C1", "c1ccc2ccccc2c1"},
        {"C1=CC2=CC=CC=C2C=C1", "c1cc2ccccc2cc1"},
        // Triphenylene: the central ring has only single bonds in this Kekulé form.
        {"C1=CC=C2C(=C1)C1=CC=CC=C1C1=CC=CC=C21", "c1ccc2c(c1)c1ccccc1c1ccccc21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kekule);
        const MoleculeTemplate kekule = construct::smiles_to_graph_template(c.kekule);
        const MoleculeTemplate aromatic = construct::smiles_to_graph_template(c.aromatic);
        ASSERT_EQ(kekule.atoms.size(), aromatic.atoms.size());
        const forcefield::TypedSystem from_kekule = forcefield::as_uff_system(kekule);
        const forcefield::TypedSystem from_aromatic = forcefield::as_uff_system(aromatic);
        EXPECT_EQ(orders_of(from_kekule.bonds), orders_of(from_aromatic.bonds));
        EXPECT_EQ(types_of(from_kekule), types_of(from_aromatic));
        // The builder's records keep the orders they were written with.
        EXPECT_TRUE(std::none_of(kekule.bonds.begin(), kekule.bonds.end(), [](const Bond& b) { return b.order == 1.5; }));
    }
}

TEST(AromaticRings, OtherRingsKeepTheirOrders) {
    const char* cases[] = {
        "C1=CCC=C1",          // cyclopentadiene: an sp3 carbon in the ring
        "O=C1C=CC(=O)C=C1",   // quinone: exocyclic double bonds
        "C=C1C=CC=C1",        // fulvene
        "C1=CC=CC=CC=C1",     // cyclooctatetraene: eight atoms, eight electrons
        "C1=CCCCC1",          // cyclohexene
        "C1=CC=CCC1",         // cyclohexadiene
        "O1C=COC=C1",         // dioxin: eight electrons
        "C1=CC=CC=C1.C1CCCCC1",  // only the benzene of the two changes
    };
    for (const char* smiles : cases) {
        SCOPED_TRACE(smiles);
        const MoleculeTemplate graph = construct::smiles_to_graph_template(smiles);
        auto [atoms, bonds] = forcefield::convert_to_uff_data(graph.atoms, graph.bonds);
        std::size_t changed = 0;
        for (std::size_t k = 0; k < bonds.size(); ++k) changed += bonds[k].order != static_cast<float>(graph.bonds[k].order);
        EXPECT_EQ(changed, std::string(smiles).find('.') == std::string::npos ? 0u : 6u);
    }
}

TEST(AromaticRings, EdgeInputs) {
    // No atoms; and a bond list with a double bond but no ring.
    std::vector<forcefield::TypedAtom> atoms;
    std::vector<forcefield::TypedBond> bonds;
    forcefield::perceive_aromatic_bonds(atoms, bonds);
    EXPECT_TRUE(bonds.empty());

    atoms = {forcefield::TypedAtom(6, {}), forcefield::TypedAtom(8, {})};
    bonds = {{0, 1, 2.0f}};
    forcefield::perceive_aromatic_bonds(atoms, bonds);
    EXPECT_EQ(bonds[0].order, 2.0f);
}
