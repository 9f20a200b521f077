/*
 * Checks which molecules check_template refuses, and with what exact text. Each case takes a fresh
 * water molecule, changes one thing through its spoil function and compares the whole message. The
 * unchanged molecule has to pass first, so a refusal can only come from that one change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zolt/model/template_checks.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;

namespace {

// A water molecule given by hand, then spoiled one way per case.
MoleculeTemplate water() {
    MoleculeTemplate t;
    // Only the element is set here; the oxygen keeps its default position, which the "(0, 0, inf)"
    // message below relies on.
    for (const char* element : {"O", "H", "H"}) t.atoms.push_back(Atom{.element = element});
    t.atoms[1].position = {0.957, 0, 0};
    t.atoms[2].position = {-0.24, 0.927, 0};
    t.bonds = {{0, 1, 1.0}, {0, 2, 1.0}};
    return t;
}

TEST(TemplateChecks, RefusesWhatNoLaterStepCanUse) {
    // Lambdas without captures convert to plain function pointers, so the table can hold them
    // directly. Atoms and bonds are counted from 0 in the messages. The last case adds 1-0 to the
    // existing 0-1: direction does not matter for a duplicate, and the text gives the atoms in the
    // later bond's order.
    const struct { const char* name; void (*spoil)(MoleculeTemplate&); const char* message; } cases[] = {
        {"unknown element", [](MoleculeTemplate& t) { t.atoms[2].element = "Xx"; },
         "Atom 2 has the element \"Xx\", which is not in the element table"},
        {"empty element", [](MoleculeTemplate& t) { t.atoms[1].element = ""; },
         "Atom 1 has the element \"\", which is not in the element table"},
        {"position not finite", [](MoleculeTemplate& t) { t.atoms[0].position.z() = INFINITY; },
         "Atom 0 has a position that is not finite (0, 0, inf)"},
        {"bond past the atoms", [](MoleculeTemplate& t) { t.bonds[1].j = 3; },
         "Bond 1 joins atoms 0 and 3, but the molecule has 3 atoms"},
        {"bond of an atom with itself", [](MoleculeTemplate& t) { t.bonds[0].j = 0; }, "Bond 0 joins atom 0 with itself"},
        {"order not a number", [](MoleculeTemplate& t) { t.bonds[0].order = NAN; },
         "Bond 0 has the order nan; orders are numbers above 0 and up to 3"},
        {"negative order", [](MoleculeTemplate& t) { t.bonds[0].order = -5; },
         "Bond 0 has the order -5; orders are numbers above 0 and up to 3"},
        {"one pair bonded twice", [](MoleculeTemplate& t) { t.bonds.push_back({1, 0, 2.0}); },
         "Bonds 0 and 2 both join atoms 1 and 0"},
    };
    EXPECT_NO_THROW(check_template(water()));
    for (const auto& c : cases) {
        MoleculeTemplate t = water();
        c.spoil(t);
        try {
            check_template(t);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error: " << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // Attachment points, aromatic and triple bonds and lower-case symbols are ordinary input.
    MoleculeTemplate t = water();
    t.atoms[2].element = "R";
    t.atoms[1].element = "h";
    t.bonds[0].order = 1.5;
    // The upper limit of 3 is itself allowed.
    t.bonds[1].order = 3.0;
    EXPECT_NO_THROW(check_template(t));
}

}  // namespace
