/*
 * Runs strings through read_smiles and compares the atoms and bonds it returns, or the text of the
 * Error it throws, with hand-written tables. For valid input, atoms_text and bonds_text flatten
 * the graph into two short strings, so a table row can state a whole molecule; expect_symmetric
 * then checks the half of the bond lists that bonds_text skips. For bad input, error_of turns the
 * exception into its message, which is compared in full, position included. The tables call the
 * reader afresh for each row and share no state, so rows can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolt/construct/smiles_reader.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using namespace zolt::construct;

namespace {

// An unwritten bond has its own mark, "~", so "CC" (0~1) and "C-C" (0-1) stay distinct, as do the
// unwritten bonds of "c1ccccc1" and the written one of "c:c". The switch has no default, which
// lets a compiler warn when an enumerator lacks a case.
const char* symbol_of(SmilesBondKind kind) {
    switch (kind) {
        case SmilesBondKind::Elided: return "~";
        case SmilesBondKind::Single: return "-";
        case SmilesBondKind::Double: return "=";
        case SmilesBondKind::Triple: return "#";
        case SmilesBondKind::Quadruple: return "$";
        case SmilesBondKind::Aromatic: return ":";
        case SmilesBondKind::Up: return "/";
        case SmilesBondKind::Down: return "\\";
    }
    // Reached for a value that no case covers. No expected text contains "?", so such a row fails
    // instead of passing unnoticed.
    return "?";
}

// Atoms as "C c [se] *" (brackets kept), in order.
std::string atoms_text(const std::vector<SmilesAtom>& atoms) {
    std::string out;
    for (const SmilesAtom& atom : atoms) {
        if (!out.empty()) out += ' ';
        // The brackets are rebuilt from the kind because the symbol holds just the element:
        // "[Na+]" becomes "[Na]". Charge, hydrogens and isotope are left to the BracketAtomFields
        // test.
        out += atom.kind == SmilesAtomKind::Bracket ? "[" + atom.symbol + "]" : atom.symbol;
        // A star in brackets has kind Bracket, so this check concerns the bare "*".
        if (atom.kind == SmilesAtomKind::Star) EXPECT_EQ(atom.symbol, "*");
    }
    return out;
}

// Each bond once, as "i<kind>j" with i < j, walking every atom's list in order.
std::string bonds_text(const std::vector<SmilesAtom>& atoms) {
    std::string out;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        for (const SmilesBond& bond : atoms[k].bonds) {
            // A bond is listed at both of its atoms; this drops the entry at the higher index. In
            // "C=1CCC1" atom 0 lists 3 and then 1, giving "0=3 0~1", and the entry for 0 at atom 3
            // is skipped. List order is kept, so the text also pins where a ring bond sits among
            // its atom's bonds.
            if (bond.partner <= k) continue;
            if (!out.empty()) out += ' ';
            out += std::to_string(k) + symbol_of(bond.kind) + std::to_string(bond.partner);
        }
    }
    return out;
}

// Every bond appears at its partner too, with the same kind, exactly once.
void expect_symmetric(const std::vector<SmilesAtom>& atoms, const std::string& smiles) {
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        for (const SmilesBond& bond : atoms[a].bonds) {
            // Fatal because the partner indexes the vector just below. An ASSERT leaves this
            // helper alone; the calling test goes on to its next row.
            ASSERT_LT(bond.partner, atoms.size()) << smiles;
            int seen = 0;
            for (const SmilesBond& back : atoms[bond.partner].bonds) {
                if (back.partner == a) {
                    ++seen;
                    // The kind is stored as written at both ends, so "/" is not turned into "\"
                    // when seen from the partner.
                    EXPECT_EQ(back.kind, bond.kind) << smiles;
                }
            }
            // A count of 0 means the bond is known at one end only, 2 that the same pair was
            // bonded twice.
            EXPECT_EQ(seen, 1) << smiles << " atoms " << a << ", " << bond.partner;
        }
    }
}

std::string error_of(const std::string& smiles) {
    try {
        read_smiles(smiles);
    } catch (const Error& e) {
        return e.what();
    }
    // Input that parses gives an empty string, which matches no expected message, so a missing
    // error fails the row. Exceptions of other types are not caught here and fail the test through
    // googletest.
    return "";
}

TEST(SmilesReader, AtomsAndBondsInWrittenOrder) {
    struct Case {
        const char* smiles;
        const char* atoms;
        const char* bonds;
    };
    // Some rows fix less obvious rules. "C/1CCC\1" is accepted and keeps the opening symbol, 0/3.
    // "C%01CC1" closes because %01 and 1 are the same number. In "C1CC1C1CC1" the number 1 is free
    // again after atom 2, so atom 3 opens a new ring that ends at atom 5. A dot suppresses the
    // chain bond but not a ring bond: "C1.C1" still gives 0~1. In "C(.C)C" the dot acts inside the
    // branch, so atom 2 still joins atom 0.
    const Case cases[] = {
        {"C", "C", ""},
        {"CCO", "C C O", "0~1 1~2"},
        {"ClCBr", "Cl C Br", "0~1 1~2"},
        {"BCNOPSFI", "B C N O P S F I", "0~1 1~2 2~3 3~4 4~5 5~6 6~7"},
        {"C(=O)O", "C O O", "0=1 0~2"},
        {"C(C)(C)C", "C C C C", "0~1 0~2 0~3"},
        {"C(C(C))C", "C C C C", "0~1 0~3 1~2"},
        {"CC(C)(C=O)O", "C C C C O O", "0~1 1~2 1~3 1~5 3=4"},
        {"C#N", "C N", "0#1"},
        {"[Rh]$[Rh]", "[Rh] [Rh]", "0$1"},
        {"c:c", "c c", "0:1"},
        {"C-C", "C C", "0-1"},
        {"C/C=C/C", "C C C C", "0/1 1=2 2/3"},
        {"C\\C=C/C", "C C C C", "0\\1 1=2 2/3"},
        // ring closures: the bond takes the place of its number at the opening atom
        {"c1ccccc1", "c c c c c c", "0~5 0~1 1~2 2~3 3~4 4~5"},
        {"C=1CCC1", "C C C C", "0=3 0~1 1~2 2~3"},
        {"C1CCC=1", "C C C C", "0=3 0~1 1~2 2~3"},
        {"C=1CCC=1", "C C C C", "0=3 0~1 1~2 2~3"},
        {"C/1CCC\\1", "C C C C", "0/3 0~1 1~2 2~3"},
        {"C%10CC%10", "C C C", "0~2 0~1 1~2"},
        {"C%01CC1", "C C C", "0~2 0~1 1~2"},
        {"C12CC1C2", "C C C C", "0~2 0~3 0~1 1~2 2~3"},
        {"C1CC1C1CC1", "C C C C C C", "0~2 0~1 1~2 2~3 3~5 3~4 4~5"},
        {"C1(C)CC1", "C C C C", "0~3 0~1 0~2 2~3"},
        // dots
        {"C.C", "C C", ""},
        {"[Na+].[Cl-]", "[Na] [Cl]", ""},
        {"C1.C1", "C C", "0~1"},
        {"C(.C)C", "C C C", "0~2"},
        // stars and bracket forms
        {"*CC*", "* C C *", "0~1 1~2 2~3"},
        {"[*]C", "[*] C", "0~1"},
        {"[se]1cc[as]c1", "[se] c c [as] c", "0~4 0~1 1~2 2~3 3~4"},
        {"[Sc][Cs][Co][Hg][Og]", "[Sc] [Cs] [Co] [Hg] [Og]", "0~1 1~2 2~3 3~4"},
        {"[H][H]", "[H] [H]", "0~1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        const auto atoms = read_smiles(c.smiles);
        EXPECT_EQ(atoms_text(atoms), c.atoms);
        EXPECT_EQ(bonds_text(atoms), c.bonds);
        expect_symmetric(atoms, c.smiles);
    }
}

TEST(SmilesReader, AtomKindsAndPositions) {
    const auto atoms = read_smiles("Cc1[nH]*[13CH3+]Cl1");
    const SmilesAtomKind kinds[] = {SmilesAtomKind::Aliphatic, SmilesAtomKind::Aromatic, SmilesAtomKind::Bracket,
                                    SmilesAtomKind::Star, SmilesAtomKind::Bracket, SmilesAtomKind::Aliphatic};
    // Positions are zero-based offsets into the string. A bracket atom is placed at its "[", so
    // "[13CH3+]" is at 8, not at its C; the ring number at 2 uses up an offset without making an
    // atom.
    const std::size_t positions[] = {0, 1, 3, 7, 8, 16};
    // Fatal because the loop indexes both six-entry arrays by atom number.
    ASSERT_EQ(atoms.size(), 6u);
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        EXPECT_EQ(atoms[k].kind, kinds[k]) << k;
        EXPECT_EQ(atoms[k].position, positions[k]) << k;
    }
    // Outside brackets these fields stay unset, which differs from 0: "[CH0]" in the next test
    // states zero hydrogens.
    EXPECT_FALSE(atoms[0].hydrogens);
    EXPECT_FALSE(atoms[0].charge);
}

TEST(SmilesReader, BracketAtomFields) {
    struct Case {
        const char* smiles;
        const char* symbol;
        std::optional<std::uint32_t> isotope;
        const char* chirality;
        std::optional<int> hydrogens;
        std::optional<int> charge;
        std::optional<std::uint32_t> atom_class;
    };
    // An empty optional means the field was not written, so "[C]" and "[CH0]" differ, and "[Ti-0]"
    // has a charge of 0. Digits after a chirality class belong to it: "[C@TH2]" has no hydrogen
    // count, while "[Co@OH30H2+3:12]" splits into @OH30, 2 hydrogens, charge 3 and class 12. After
    // a bare "@", as in "[C@H]", the H is a hydrogen count.
    const Case cases[] = {
        {"[C]", "C", {}, "", {}, {}, {}},
        {"[CH0]", "C", {}, "", 0, {}, {}},
        {"[CH]", "C", {}, "", 1, {}, {}},
        {"[NH4+]", "N", {}, "", 4, 1, {}},
        {"[CH9]", "C", {}, "", 9, {}, {}},
        {"[13CH3+:7]", "C", 13u, "", 3, 1, 7u},
        {"[2H]", "H", 2u, "", {}, {}, {}},
        {"[HH]", "H", {}, "", 1, {}, {}},
        {"[O-]", "O", {}, "", {}, -1, {}},
        {"[O--]", "O", {}, "", {}, -2, {}},
        {"[Fe++]", "Fe", {}, "", {}, 2, {}},
        {"[Fe+3]", "Fe", {}, "", {}, 3, {}},
        {"[Ti-0]", "Ti", {}, "", {}, 0, {}},
        {"[U+15]", "U", {}, "", {}, 15, {}},
        {"[U-15]", "U", {}, "", {}, -15, {}},
        {"[C@H]", "C", {}, "@", 1, {}, {}},
        {"[C@@H]", "C", {}, "@@", 1, {}, {}},
        {"[C@TH2]", "C", {}, "@TH2", {}, {}, {}},
        {"[C@AL1]", "C", {}, "@AL1", {}, {}, {}},
        {"[Pt@SP3]", "Pt", {}, "@SP3", {}, {}, {}},
        {"[As@TB20]", "As", {}, "@TB20", {}, {}, {}},
        {"[Co@OH30H2+3:12]", "Co", {}, "@OH30", 2, 3, 12u},
        {"[se]", "se", {}, "", {}, {}, {}},
        {"[nH]", "n", {}, "", 1, {}, {}},
        {"[*:1]", "*", {}, "", {}, {}, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        const auto atoms = read_smiles(c.smiles);
        ASSERT_EQ(atoms.size(), 1u);
        const SmilesAtom& a = atoms[0];
        EXPECT_EQ(a.kind, SmilesAtomKind::Bracket);
        EXPECT_EQ(a.symbol, c.symbol);
        EXPECT_EQ(a.isotope, c.isotope);
        EXPECT_EQ(a.chirality, c.chirality);
        // Converting the value to int gives both sides the same optional type while keeping unset
        // apart from 0.
        EXPECT_EQ(a.hydrogens ? std::optional<int>(*a.hydrogens) : std::nullopt, c.hydrogens);
        EXPECT_EQ(a.charge ? std::optional<int>(*a.charge) : std::nullopt, c.charge);
        EXPECT_EQ(a.atom_class, c.atom_class);
    }
}

TEST(SmilesReader, SyntaxFaultsNameTheirPosition) {
    struct Case {
        std::string smiles;
        const char* fault;
    };
    // With several branches open, the innermost is blamed: "C(C(C" reports position 3, but
    // "C(C(C)" reports 1 because the inner one was closed. Ring numbers must come before an atom's
    // branches, hence the fault in "C(C)1CC1". A multi-byte UTF-8 character is quoted whole at its
    // first byte, whereas a byte that is not valid UTF-8 is shown in hex.
    const Case cases[] = {
        {"CC)", "unexpected character \")\" at position 2"},
        {"", "unexpected end of input at position 0"},
        {"C(", "unexpected end of input at position 2"},
        {"C=", "unexpected end of input at position 2"},
        {"C.", "unexpected end of input at position 2"},
        {"C(C", "unclosed branch opened at position 1"},
        {"C(C(C)", "unclosed branch opened at position 1"},
        {"C(C(C", "unclosed branch opened at position 3"},
        {"C()C", "unexpected character \")\" at position 2"},
        {"(C)C", "unexpected character \"(\" at position 0"},
        {"=C", "unexpected character \"=\" at position 0"},
        {".C", "unexpected character \".\" at position 0"},
        {"C..C", "unexpected character \".\" at position 2"},
        {"C.=C", "unexpected character \"=\" at position 2"},
        {"C=(C)", "unexpected character \"(\" at position 2"},
        {"C(C)1CC1", "unexpected character \"1\" at position 4"},
        {"C(C)=1", "unexpected character \"1\" at position 5"},
        {"C%1", "unexpected end of input at position 3"},
        {"C%a1", "unexpected character \"a\" at position 2"},
        {" C", "unexpected character \" \" at position 0"},
        {"C ", "unexpected character \" \" at position 1"},
        {"C\n", "unexpected character \"\\n\" at position 1"},
        {"C\xc3\xa9", "unexpected character \"\xc3\xa9\" at position 1"},
        {"C\xff", "unexpected byte 0xFF at position 1"},
        {"X", "unexpected character \"X\" at position 0"},
        {"Cl2l", "unexpected character \"l\" at position 3"},
        {"[C", "unexpected end of input at position 2"},
        {"[]", "unexpected character \"]\" at position 1"},
        {"[Xx]", "unknown element \"Xx\" at position 1"},
        {"[J]", "unknown element \"J\" at position 1"},
        {"[x]", "unknown element \"x\" at position 1"},
        {"[Ch]", "unexpected character \"h\" at position 2"},
        {"[CH10]", "unexpected character \"0\" at position 4"},
        {"[C+16]", "charge \"+16\" out of range at position 2"},
        {"[C-123]", "charge \"-123\" out of range at position 2"},
        {"[C+++]", "unexpected character \"+\" at position 4"},
        {"[C@TB21]", "invalid chirality \"@TB21\" at position 2"},
        {"[C@TH]", "invalid chirality \"@TH\" at position 2"},
        {"[C@XY1]", "invalid chirality \"@XY1\" at position 2"},
        {"[C@@@]", "unexpected character \"@\" at position 4"},
        {"[C:]", "unexpected character \"]\" at position 3"},
        {"[C:99999999999]", "atom class out of range at position 3"},
        {"[99999999999C]", "isotope out of range at position 1"},
        {"[CH+:1H]", "unexpected character \"H\" at position 6"},
        // a syntax fault is reported before any ring fault
        {"C1CC)", "unexpected character \")\" at position 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.smiles), "Failed to parse SMILES '" + c.smiles + "': " + c.fault) << c.smiles;
    }
}

TEST(SmilesReader, GraphFaultsNameTheirPosition) {
    struct Case {
        const char* smiles;
        const char* fault;
    };
    // A ring fault points at the bond symbol if one is written, otherwise at the number or its
    // "%": in "C=1CCC#1" the closure is at 6, the "#", not at 7. With two rings left open, as in
    // "C1CC2CC", the first is reported. In "C12CCC12" ring 1 already joins atoms 0 and 3, so ring
    // 2 is refused for repeating that pair.
    const Case cases[] = {
        {"c1cc", "unclosed ring bond 1 at position 1"},
        {"C1CC2CC", "unclosed ring bond 1 at position 1"},
        {"C%42C", "unclosed ring bond 42 at position 1"},
        {"C11", "ring bond 1 at position 2 closes on the atom that opened it"},
        {"C=1CCC#1", "ring bond 1 at position 6 has bond \"#\", but it was opened with \"=\" at position 1"},
        {"C-1CC:1", "ring bond 1 at position 5 has bond \":\", but it was opened with \"-\" at position 1"},
        {"C1C1", "ring bond 1 at position 3 joins two atoms that are already bonded"},
        {"C12CCC12", "ring bond 2 at position 7 joins two atoms that are already bonded"},
    };
    for (const Case& c : cases) {
        // Unlike syntax faults, graph faults do not quote the SMILES, and their prefix differs.
        EXPECT_EQ(error_of(c.smiles), std::string("Failed to build graph: ") + c.fault) << c.smiles;
    }
}

// A reader that recursed once per branch or per atom could overflow the call stack at this size.
TEST(SmilesReader, DeepBranchesAndLongChainsDoNotExhaustTheStack) {
    constexpr int kDepth = 200000;
    std::string nested = "C";
    for (int k = 0; k < kDepth; ++k) nested += "(C";
    // All closing parentheses come last, so 200000 branches are open at once.
    nested += std::string(kDepth, ')');
    const auto atoms = read_smiles(nested);
    ASSERT_EQ(atoms.size(), static_cast<std::size_t>(kDepth + 1));
    EXPECT_EQ(atoms.back().bonds.size(), 1u);
    // Each branch hangs from the atom just before it, so the last atom, index 200000, has a single
    // bond, to 199999.
    EXPECT_EQ(atoms.back().bonds[0].partner, static_cast<std::size_t>(kDepth - 1));

    // The chain fills offsets 0 to 199999 and the "(" is at 200000, so input ends at 200001. The
    // message must quote the whole long string uncut.
    EXPECT_EQ(error_of(std::string(kDepth, 'C') + "("),
              "Failed to parse SMILES '" + std::string(kDepth, 'C') + "(': unexpected end of input at position " +
                  std::to_string(kDepth + 1));
}

}  // namespace
