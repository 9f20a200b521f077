/*
 * Feeds the AMBER parameter readers small in-memory tables and checks what the lookups return. A
 * main file is read into a set first, then a frcmod is read into the same set, so its entries
 * replace matching ones and add new ones while the rest stays. A second test gives malformed text
 * and checks that the error names the file and line.
 */
#include <gtest/gtest.h>

#include "zolt/forcefield/amber_parameters.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield {
namespace {

// A main parameter file in the layout of gaff2.dat, cut down to a few entries.
constexpr const char* kParm = R"(small parameter set
c  12.01         0.616               Sp2 C carbonyl group
c3 12.01         0.878               Sp3 C
o  16.00         0.434               Oxygen with one connected atom
hc 1.008         0.135               H on aliphatic C

hc  c3  o
c -c3  313.0    1.5241       SOURCE1
c3-hc  347.0    1.0920       SOURCE3
c -o   648.0    1.2140       SOURCE1

c3-c -o     68.0      123.11   SOURCE3
hc-c3-c     47.2      109.68   SOURCE3

X -c -c3-X    6    0.000         0.000           2.000
hc-c3-c -o    1    0.800         0.000          -1.000
hc-c3-c -o    1    0.080       180.000           3.000

X -X -c -o          10.5         180.          2.           JCC,7,(1986),230

  hw  ow  0000.     0000.                                4.  flag for fast water


MOD4      RE
  c           1.9080  0.0860
  c3          1.9080  0.1094
  o           1.6612  0.2100
  hc          1.4870  0.0157

END
)";

// Each section opens with a keyword, so IMPROPER can be left empty. The bond and the wildcard
// torsion repeat entries of the main file with other values, while the hc-c3-hc angle and Na+ are
// new.
constexpr const char* kFrcmod = R"(extra parameters
MASS
Na+  22.99

BOND
c3-hc  340.0    1.0900       replaced

ANGL
hc-c3-hc    39.43      108.35   new

DIHE
X -c -c3-X    1    0.100         0.000           3.000

IMPROPER

NONBON
  Na+      1.369     0.0874393
)";

TEST(AmberParameters, ReadsAndLooksUpEntriesAsTheToolsDo) {
    AmberParameterSet set;
    read_amber_parameters(kParm, "small.dat", set);
    EXPECT_DOUBLE_EQ(set.masses.at("c3"), 12.01);
    ASSERT_NE(set.bond("o", "c"), nullptr);  // stored as c -o, found reversed
    EXPECT_DOUBLE_EQ(set.bond("o", "c")->r0, 1.214);
    ASSERT_NE(set.angle("o", "c", "c3"), nullptr);
    EXPECT_DOUBLE_EQ(set.angle("o", "c", "c3")->theta0, 123.11);
    // Reversal swaps only the ends: an angle keeps its middle atom, and no entry is centred on c3
    // between o and c.
    EXPECT_EQ(set.angle("o", "c3", "c"), nullptr);

    // The exact entry, a series of two cosines (negative periodicity continues it), wins over
    // the wildcard; the divisor of the wildcard entry divides its barrier.
    const auto* exact = set.torsion({"o", "c", "c3", "hc"});
    ASSERT_NE(exact, nullptr);
    ASSERT_EQ(exact->size(), 2u);
    // Cosine holds barrier, periodicity and phase, while the file lists the phase before the
    // periodicity. The -1.000 is stored as 1, its sign serving only to say that another line
    // follows.
    EXPECT_EQ((*exact)[0], (Cosine{0.8, 1, 0.0}));
    EXPECT_EQ((*exact)[1], (Cosine{0.08, 3, 180.0}));
    // Reversed, this reads o-c-c3-c3, which has no exact entry and so falls back to X-c-c3-X.
    const auto* generic = set.torsion({"c3", "c3", "c", "o"});
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->size(), 1u);
    EXPECT_DOUBLE_EQ((*generic)[0].k, 0.0);

    // Improper X-X-c-o matches a carbonyl centre with its oxygen listed anywhere among the outer atoms.
    const auto imp = set.improper({"o", "c3", "c3"}, "c");
    ASSERT_TRUE(imp.has_value());
    EXPECT_EQ(imp->cosine, (Cosine{10.5, 2, 180.0}));
    // Values of outer_order index the atoms as passed in, so 0 is the "o" given first.
    EXPECT_EQ(imp->outer_order[2], 0u);  // the oxygen goes last
    EXPECT_FALSE(set.improper({"c3", "c3", "hc"}, "c").has_value());

    EXPECT_DOUBLE_EQ(set.lennard_jones.at("o").r_min_half, 1.6612);
    EXPECT_DOUBLE_EQ(set.lennard_jones.at("hc").epsilon, 0.0157);

    read_frcmod(kFrcmod, "extra.frcmod", set);
    EXPECT_DOUBLE_EQ(set.bond("hc", "c3")->k, 340.0);  // replaced
    EXPECT_DOUBLE_EQ(set.angle("hc", "c3", "hc")->theta0, 108.35);
    // The frcmod entry replaces the whole wildcard series instead of adding a cosine to it: one
    // term remains, 0.1 / 1 = 0.1 with periodicity 3. The lookup is made afresh, not through the
    // pointer taken before the second read.
    EXPECT_EQ(*set.torsion({"c3", "c3", "c", "o"}), (std::vector<Cosine>{{0.1, 3, 0.0}}));
    EXPECT_EQ(set.torsion({"o", "c", "c3", "hc"})->size(), 2u);  // untouched
    EXPECT_DOUBLE_EQ(set.lennard_jones.at("Na+").epsilon, 0.0874393);
    EXPECT_DOUBLE_EQ(set.masses.at("Na+"), 22.99);
}

TEST(AmberParameters, MalformedLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"title\nBOND\nc3-hc  abc 1.09\n", "bad.frcmod, line 3: 'abc': invalid float literal"},
        {"title\nBOND\nc3 347.0 1.09\n", "bad.frcmod, line 3: expected 2 atom types joined by '-'"},
        {"title\nDIHE\nX -c -c3-X    0    0.1  0.0  3.0\n", "bad.frcmod, line 3: the torsion's divisor is 0"},
        {"title\nc3-hc  347.0    1.0920\n", "bad.frcmod, line 2: expected a section keyword"},
    };
    for (const Case& c : cases) {
        // A fresh set for each case keeps entries read before an error out of the next one.
        AmberParameterSet set;
        try {
            read_frcmod(c.text, "bad.frcmod", set);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The main file has a fixed order of blocks, so text that ends within the masses must throw,
    // not give a partly filled set.
    AmberParameterSet set;
    EXPECT_THROW(read_amber_parameters("title\nc3 12.01\n", "cut.dat", set), Error);
}

}  // namespace
}  // namespace zolt::forcefield
