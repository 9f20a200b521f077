#include <gtest/gtest.h>

#include "zolt/analysis/selection.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::Selection;
using analysis::SelectionEngine;

namespace {

// Two waters (O, H, H), a sodium ion and a carbon; types 1, 2, 2, 1, 2, 2, 3, 1.
SelectionEngine water_engine() {
    const struct { const char* element; const char* res; std::uint64_t type; } rows[] = {
        {"O", "SOL", 1}, {"H", "SOL", 2}, {"h", "SOL", 2}, {"o", "sol", 1},
        {"H", "SOL", 2}, {"H", "SOL", 2}, {"NA", "ION", 3}, {"C", "LIG", 1}};
    std::vector<AtomInfo> atoms;
    for (const auto& r : rows) atoms.push_back({r.element, r.res, atoms.size(), r.type});
    return SelectionEngine(std::move(atoms));
}

}  // namespace

TEST(Selection, QueriesSelectTheirAtoms) {
    const SelectionEngine engine = water_engine();
    const struct { const char* query; Selection expected; } cases[] = {
        {"type 1", {0, 3, 7}},
        {"TYPE 1", {0, 3, 7}},
        {"  type   1  ", {0, 3, 7}},
        {"type +1", {0, 3, 7}},
        {"type 1 2", {0, 3, 7}},            // further words ignored
        {"type 9", {}},
        {"index 2 to 4", {2, 3, 4}},
        {"index 2:4", {2, 3}},
        {"index 4 to 2", {}},
        {"index 4:2", {}},
        {"index 5 3 x 3", {5, 3, 3}},       // words that are not numbers are skipped
        {"index 0:10:2", {}},               // a list whose only word is not a number
        {"index 20 30", {20, 30}},          // lists are not bounded here
        {"element O", {0, 3}},
        {"o", {0, 3}},                      // a bare short word is an element, any case
        {"Na", {6}},
        {"oxygen", {}},                     // any other word is an element name
        {"c extra words", {7}},             // ... and the rest is ignored
        {"resname SOL", {0, 1, 2, 3, 4, 5}},
        {"residue ion", {6}},
        {"element O and resname SOL", {0, 3}},
        {"not element H", {0, 3, 6, 7}},
        {"not type 1 and element H", {1, 2, 4, 5}},  // (not type 1) and (element H)
        {"index 7 6 0 and type 1", {7, 0}},          // order and repetitions of the first part
        {"index 3 3 1 and not type 2", {3, 3}},
        {"", {}},                                    // only atoms with an empty element
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.select(c.query), c.expected) << c.query;
    }
}

TEST(Selection, EmptyQueryMatchesEmptyElements) {
    const SelectionEngine engine({{"", "UNK", 0, 1}, {"C", "UNK", 1, 1}, {"", "UNK", 2, 1}});
    EXPECT_EQ(engine.select(""), (Selection{0, 2}));
    EXPECT_EQ(engine.select("   "), (Selection{0, 2}));
}

TEST(Selection, LammpsTypeNumbersActAsElements) {
    // Without an element column a dump's atoms carry their type number as element.
    const SelectionEngine engine({{"1", "UNK", 0, 1}, {"2", "UNK", 1, 2}, {"1", "UNK", 2, 1}});
    EXPECT_EQ(engine.select("1"), (Selection{0, 2}));
}

TEST(Selection, MoleculeIdsSelectWholeMolecules) {
    // Molecules 1 1 2 2 3 7 7, one atom of none (0); types alternate 1, 2.
    std::vector<AtomInfo> atoms;
    for (std::uint64_t mol : {1, 1, 2, 2, 3, 7, 7, 0}) {
        atoms.push_back({"C", "PE", atoms.size(), 1 + atoms.size() % 2, mol});
    }
    const SelectionEngine engine(std::move(atoms));
    const struct { const char* query; Selection expected; } cases[] = {
        {"mol 2", {2, 3}},
        {"MOL 7", {5, 6}},
        {"mol 1:3", {0, 1, 2, 3}},          // end excluded, as for index ranges
        {"mol 1 to 3", {0, 1, 2, 3, 4}},    // end included
        {"mol 3:1", {}},
        {"mol 7 1 7", {0, 1, 5, 6}},        // atom order, each atom once
        {"mol 0", {}},                      // 0 is no molecule
        {"mol 2 and type 1", {2}},
        {"not mol 1:8", {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(engine.select(c.query), c.expected) << c.query;
    EXPECT_EQ(engine.select_pair("mol 1 with mol 3"), std::pair(Selection{0, 1}, Selection{4}));

    const struct { const char* query; const char* message; } errors[] = {
        {"mol", "Missing molecule id"},
        {"mol 1 x", "invalid digit found in string"},
        {"mol 1:", "cannot parse integer from empty string"},
    };
    for (const auto& c : errors) {
        try {
            engine.select(c.query);
            ADD_FAILURE() << "no error for " << c.query;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.query;
        }
    }
    // Without molecule ids the word cannot select anything and says why.
    const SelectionEngine bare({{"C", "UNK", 0, 1}});
    EXPECT_THROW(bare.select("mol 1"), Error);
}

TEST(Selection, MalformedQueriesAreRefused) {
    const SelectionEngine engine = water_engine();
    const struct { const char* query; const char* message; } cases[] = {
        {"type", "Missing type ID"},
        {"type one", "invalid digit found in string"},
        {"type -1", "invalid digit found in string"},
        {"type 99999999999999999999", "number too large to fit in target type"},
        {"index", "Missing index range"},
        {"index a to 3", "invalid digit found in string"},
        {"index 1:b", "invalid digit found in string"},
        {"index :3", "cannot parse integer from empty string"},
        {"element", "Missing element name"},
        {"resname", "Missing residue name"},
        {"residue", "Missing residue name"},
        {"element O and type", "Missing type ID"},
        {"not", "Missing query after \"not\""},
        // "not" followed by a two-byte space: byte 4 falls inside it
        {"not\xC2\xA0type 1", "The query after \"not\" must be separated from it by a single space"},
        // a range longer than the atom list reaches past its end; refused before it is built
        {"index 0 to 18446744073709551615", "Index 8 is out of bounds for system with 8 atoms"},
        {"index 10:100", "Index 10 is out of bounds for system with 8 atoms"},
    };
    for (const auto& c : cases) {
        try {
            engine.select(c.query);
            ADD_FAILURE() << "no error for " << c.query;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.query;
        }
    }
}

TEST(Selection, ErrorsNameTheWordAndItsColumn) {
    const SelectionEngine engine = water_engine();
    const struct { const char* query; const char* message; const char* cause; } cases[] = {
        {"type one", "invalid digit found in string", "query word \"one\" at column 6"},
        {"  TYPE", "Missing type ID", "query word \"type\" at column 3"},
        {"index 1 to 2x", "invalid digit found in string", "query word \"2x\" at column 12"},
        {"index 1:x", "invalid digit found in string", "query word \"x\" at column 9"},
        {"element O and not", "Missing query after \"not\"", "query word \"not\" at column 15"},
        {"résumé and type é", "invalid digit found in string", "query word \"é\" at column 17"},  // characters, not bytes
        {"index 4:20", "Index 8 is out of bounds for system with 8 atoms", "query word \"4:20\" at column 7"},
        // Parts after an empty result are still read.
        {"type 9 and resname", "Missing residue name", "query word \"resname\" at column 12"},
        {"element X and index 0:100", "Index 8 is out of bounds for system with 8 atoms",
         "query word \"0:100\" at column 21"},
    };
    for (const auto& c : cases) {
        try {
            engine.select(c.query);
            ADD_FAILURE() << "no error for " << c.query;
        } catch (const Error& e) {
            EXPECT_EQ(error_messages(e), (std::vector<std::string>{c.message, c.cause})) << c.query;
        }
    }
    // Pair parts count columns from the start of the whole query.
    try {
        engine.select_pair("type 1 with type two");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(error_messages(e), (std::vector<std::string>{"invalid digit found in string",
                                                               "query word \"two\" at column 18"}));
    }
}

TEST(Selection, LongChainsOfNotAndListsOfAnd) {
    const SelectionEngine engine = water_engine();
    auto repeat = [](const std::string& piece, std::size_t n) {
        std::string out;
        for (std::size_t k = 0; k < n; ++k) out += piece;
        return out;
    };
    // Two "not" give back the atoms whose index the inner query selects, in atom order and once
    // each; a third gives the complement again.
    const struct { std::string query; Selection expected; } cases[] = {
        {"not not index 5 3 3 9", {3, 5}},
        {"not not not index 5 3 3 9", {0, 1, 2, 4, 6, 7}},
        {"not  not type 1", {0, 3, 7}},
        {repeat("not ", 100000) + "type 1", {0, 3, 7}},
        {repeat("not ", 100001) + "type 1", {1, 2, 4, 5, 6}},
        {repeat("type 1 and ", 100000) + "element o", {0, 3}},
        {repeat("not element h and ", 50000) + "not index 0 and not index 7", {3, 6}},
        {"index 7 0 3 and " + repeat("not ", 100000) + "not index 3", {7, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.select(c.query), c.expected) << c.query.substr(0, 60);
    }
}

TEST(Selection, PairsSplitAtThePreferredSeparator) {
    const SelectionEngine engine = water_engine();
    const Selection type1{0, 3, 7}, type2{1, 2, 4, 5};
    const struct { const char* query; Selection a, b; } cases[] = {
        {"type 1 with type 2", type1, type2},
        {"type 1 WITH type 2", type1, type2},
        {"type 1 - type 2", type1, type2},
        {"type 1-type 2", type1, type2},
        {"index 0:2-index 5:7", {0, 1}, {5, 6}},
        {"element O with element H - x", {0, 3}, {1, 2, 4, 5}},  // " with " wins; the right part reads "element h"
        {"element O", {0, 3}, {0, 3}},                           // no separator: the same group twice
    };
    for (const auto& c : cases) {
        const auto [a, b] = engine.select_pair(c.query);
        EXPECT_EQ(a, c.a) << c.query;
        EXPECT_EQ(b, c.b) << c.query;
    }
}

TEST(Selection, PairErrorsComeFromTheFailingPart) {
    const SelectionEngine engine = water_engine();
    const struct { const char* query; const char* message; } cases[] = {
        {"type with element", "Missing type ID"},
        {"type 1 with element", "Missing element name"},
        // U+023A lower-cases to a three-byte character, which would move the cut
        {"element \xC8\xBA with type 1", "Cannot split a pair query whose lower-case form differs in length from it"},
    };
    for (const auto& c : cases) {
        try {
            engine.select_pair(c.query);
            ADD_FAILURE() << "no error for " << c.query;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.query;
        }
    }
}

TEST(Selection, BoundsCheckNamesTheFirstIndexOutside) {
    EXPECT_NO_THROW(analysis::check_selection_bounds({0, 7, 3}, 8));
    try {
        analysis::check_selection_bounds({0, 9, 8}, 8);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Index 9 is out of bounds for system with 8 atoms");
    }
}
