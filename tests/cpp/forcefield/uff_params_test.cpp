/*
 * Checks the UFF parameter table and the lookup that turns an atom label into one of its rows. One
 * test pins row positions and sample values, the next pins chosen label and row pairs, and the
 * last works out the expected row for each element from the table itself. Both lookup tests
 * compare row labels rather than numbers, so a failure shows which row was picked.
 */
#include <gtest/gtest.h>

#include <string>

#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/forcefield/uff_params.hpp"

using namespace zolt::forcefield;

namespace {
std::string selected(std::string_view label) {
    const UffParams* p = get_uff_params(label);
    return p ? std::string(uff_label_of(p)) : std::string("<none>");
}
}  // namespace

TEST(UffTable, RowsInOrderWithPublishedValues) {
    const auto table = uff_table();
    // Fatal on a mismatch, because the fixed indices below, up to 92, rely on this size.
    ASSERT_EQ(table.size(), 129u);
    EXPECT_EQ(table.front().label, "Du");
    EXPECT_EQ(table[2].label, "D");
    EXPECT_EQ(table.back().label, "Lw6+3");
    // Row 10, "C_3": 0.757 109.47 3.851 0.105 12.73 1.912 5.343 2.119.
    const UffParams& c3 = table[9].params;
    EXPECT_EQ(table[9].label, "C_3");
    // Exact comparison: the table must hold the very doubles these literals give, so storing 0.757
    // as a float would fail.
    EXPECT_EQ(c3.bond_radius, 0.757);
    EXPECT_EQ(c3.bond_angle, 109.47);
    EXPECT_EQ(c3.vdw_distance, 3.851);
    EXPECT_EQ(c3.vdw_depth, 0.105);
    EXPECT_EQ(c3.vdw_scale, 12.73);
    EXPECT_EQ(c3.effective_charge, 1.912);
    EXPECT_EQ(c3.electronegativity, 5.343);
    EXPECT_EQ(c3.torsion_barrier, 2.119);
    // Row 80, "La3+3", carries a four-decimal electronegativity; row 93, "Yb6+3", a large depth.
    EXPECT_EQ(table[79].label, "La3+3");
    EXPECT_EQ(table[79].params.electronegativity, 2.8355);
    EXPECT_EQ(table[92].params.vdw_depth, 0.228);
}

TEST(UffLookup, ExactPrefixAndGenericLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"C_3", "C_3"},   {"C_R", "C_R"},   {"Cl", "Cl"},     {"I_", "I_"},       {"H_", "H_"},
        {"Si_", "Si3"},   {"Na_", "Na"},    {"Lr_", "<none>"}, {"Unknown", "<none>"}, {"X_", "<none>"},
        // Generic labels of elements whose symbol begins another element's row.
        {"Fe_", "Fe3+2"}, {"B_", "B_3"},    {"Hg_", "Hg1+2"}, {"He_", "He4+4"},  {"Ho_", "Ho6+3"},
        {"Hf_", "Hf3+4"}, {"Fr_", "Fr"},    {"Fm_", "Fm6+3"}, {"Kr_", "Kr4+4"},  {"Ir_", "Ir6+3"},
        {"Dy_", "Dy6+3"}, {"W_", "W_6+6"},  {"U_", "U_6+4"},
        // Other labels go through the prefix rules.
        {"C", "C_3"},     {"O_3_", "O_3"},  {"P_3", "P_3+3"}, {"S_3+5", "<none>"}, {"Lw", "Lw6+3"},
    };
    for (const auto& [label, row] : cases) EXPECT_EQ(selected(label), row) << label;
}

TEST(UffLookup, EveryElementsGenericLabelSelectsItsOwnFirstRow) {
    const auto table = uff_table();
    for (std::uint32_t z = 1; z <= kLastElement; ++z) {
        const std::string symbol = mixed_case_symbol(z);
        // The first row whose label is the symbol followed by a non-lower-case character.
        std::string expected = "<none>";
        for (const auto& row : table) {
            // A lower-case letter after the symbol belongs to another element: for "H", "He4+4" is
            // skipped and "H_" accepted. A label equal to the symbol, such as "Na", counts too,
            // and testing the size first keeps the index inside the label.
            const bool own = row.label.starts_with(symbol) &&
                             (row.label.size() == symbol.size() || !std::islower(row.label[symbol.size()]));
            if (own) {
                expected = std::string(row.label);
                // An element can have several rows, as carbon has "C_3" and "C_R", so the table's
                // order decides which one is expected.
                break;
            }
        }
        EXPECT_EQ(selected(symbol + "_"), expected) << "Z = " << z;
        // Z = 103 is lawrencium, Lr; the table's last row is labelled "Lw6+3", and "Lr_" selects
        // no row in the test above.
        if (z != 103) EXPECT_NE(expected, "<none>") << "Z = " << z;
    }
}
