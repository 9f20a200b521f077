/*
 * Turns a SMILES string into a list of atoms with ordered bond lists, in two passes. The first
 * walks the characters once, left to right, and records at each atom only what is written there: a
 * link back to an earlier atom, or a ring number. The second turns these links into bonds held by
 * both partners, and can pair ring numbers because by then every atom has its index. Syntax faults
 * therefore come before graph faults, and the graph pass runs only on a string that was read to
 * its end.
 */
#include "zolt/construct/smiles_reader.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

namespace zolt::construct {
namespace {

// A fault found while reading the characters; `what` is the description without the prefix.
struct SyntaxFault {
    std::string what;
};

// A bond written at an atom: to the previous atom of its chain, or a ring-closure number.
struct Link {
    bool ring = false;
    std::size_t partner = 0;      // chain link: the earlier atom
    unsigned ring_number = 0;     // ring link
    // For a ring link this is the symbol on this side alone; build_graph merges the two sides.
    SmilesBondKind kind = SmilesBondKind::Elided;
    std::size_t position = 0;     // ring link: where its bond symbol or number starts
};

// Plain ASCII ranges, independent of the locale; bytes of a multi-byte character fall in none of
// them.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// A dot is not a bond, so it gives nullopt here and read_chain_atom handles it.
std::optional<SmilesBondKind> bond_kind_of(char c) {
    switch (c) {
        case '-': return SmilesBondKind::Single;
        case '=': return SmilesBondKind::Double;
        case '#': return SmilesBondKind::Triple;
        case '$': return SmilesBondKind::Quadruple;
        case ':': return SmilesBondKind::Aromatic;
        case '/': return SmilesBondKind::Up;
        case '\\': return SmilesBondKind::Down;
        default: return std::nullopt;
    }
}

// Used for the message about disagreeing ring symbols, which is reached only when both sides wrote
// one, so the empty string for Elided does not show up there.
const char* bond_symbol(SmilesBondKind kind) {
    switch (kind) {
        case SmilesBondKind::Single: return "-";
        case SmilesBondKind::Double: return "=";
        case SmilesBondKind::Triple: return "#";
        case SmilesBondKind::Quadruple: return "$";
        case SmilesBondKind::Aromatic: return ":";
        case SmilesBondKind::Up: return "/";
        case SmilesBondKind::Down: return "\\";
        case SmilesBondKind::Elided: break;
    }
    return "";
}

// Element symbols beyond the element table (Z 104 to 118).
constexpr std::string_view kSuperheavy[] = {"Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg",
                                            "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// atomic_number_of gives 0 for a symbol that its table lacks; only then is the superheavy list
// searched.
bool is_element_symbol(std::string_view symbol) {
    if (atomic_number_of(symbol) != 0) return true;
    return std::find(std::begin(kSuperheavy), std::end(kSuperheavy), symbol) != std::end(kSuperheavy);
}

// Reads the characters into atoms (without bonds) and the links written at each atom.
class SyntaxReader {
public:
    // Keeps a view, not a copy, so the characters must outlive the reader.
    explicit SyntaxReader(std::string_view text) : text_(text) {}

    // Call once per reader: pos_, atoms and links carry on from where they stand. `prev` is the
    // atom that the next chain atom bonds to, and each pass of the loop either consumes characters
    // or throws.
    void run() {
        if (text_.empty()) throw SyntaxFault{"unexpected end of input at position 0"};
        std::vector<std::pair<std::size_t, std::size_t>> branches;  // (branch atom, "(" position)
        if (!at_atom_start()) fail_here();
        std::size_t prev = read_atom();
        read_ring_links(prev);
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '(') {
                branches.emplace_back(prev, pos_);
                ++pos_;
                // An atom must follow "(" at once, after at most a bond symbol or dot, so "C()"
                // and "C((C))" are refused.
                prev = read_chain_atom(prev);
            } else if (c == ')') {
                if (branches.empty()) fail_here();
                // The chain resumes at the atom before the branch: in "CC(O)N" the N bonds to atom
                // 1, not to the O.
                prev = branches.back().first;
                branches.pop_back();
                ++pos_;
            } else {
                prev = read_chain_atom(prev);
            }
        }
        if (!branches.empty()) {
            // Names the innermost open branch: "C(C(C" reports position 3, not 1.
            throw SyntaxFault{fmt::format("unclosed branch opened at position {}", branches.back().second)};
        }
    }

    // Parallel to `links`: read_atom grows both together, so one index serves both.
    std::vector<SmilesAtom> atoms;
    std::vector<std::vector<Link>> links;  // per atom, in written order

private:
    // Past the end this gives '\0', which matches no character tested for, so callers can look
    // ahead without checking the length.
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool has(std::size_t ahead = 0) const { return pos_ + ahead < text_.size(); }

    [[noreturn]] void fail_here() const {
        if (pos_ >= text_.size()) throw SyntaxFault{fmt::format("unexpected end of input at position {}", pos_)};
        std::size_t next = pos_;
        const char32_t cp = util::next_code_point(text_, next);
        // Code points in this range are shown as a raw byte, their low eight bits: 0xDCFF is
        // reported as 0xFF.
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            throw SyntaxFault{fmt::format("unexpected byte 0x{:02X} at position {}", cp & 0xFF, pos_)};
        }
        std::string shown;
        util::append_utf8(shown, cp);
        throw SyntaxFault{fmt::format("unexpected character {:?} at position {}", shown, pos_)};
    }

    bool at_atom_start() const {
        if (!has()) return false;
        // First characters only: "Cl" and "Br" enter through C and B. Other elements need
        // brackets.
        return std::string_view("*[BCNOPSFIbcnops").find(peek()) != std::string_view::npos;
    }

    // An optional bond symbol or dot, then an atom bonded to `prev` (unless a dot separated them).
    std::size_t read_chain_atom(std::size_t prev) {
        bool dot = false;
        SmilesBondKind kind = SmilesBondKind::Elided;
        if (peek() == '.') {
            dot = true;
            ++pos_;
        } else if (const auto k = bond_kind_of(peek())) {
            kind = *k;
            ++pos_;
        }
        if (!at_atom_start()) fail_here();
        const std::size_t atom = read_atom();
        // Pushed before the ring links are read, so the bond to the preceding atom comes first in
        // the atom's order. After a dot there is no such link.
        if (!dot) links[atom].push_back(Link{false, prev, 0, kind, 0});
        read_ring_links(atom);
        return atom;
    }

    void read_ring_links(std::size_t atom) {
        for (;;) {
            const std::size_t start = pos_;
            SmilesBondKind kind = SmilesBondKind::Elided;
            // Looks one character past the symbol before consuming it: in "C=1" the "=" belongs to
            // the ring number, while in "C=C" it is left for read_chain_atom.
            if (const auto k = bond_kind_of(peek()); k && (is_digit(peek(1)) || peek(1) == '%')) {
                kind = *k;
                ++pos_;
            } else if (!(is_digit(peek()) || peek() == '%')) {
                return;
            }
            unsigned number = 0;
            // After "%" exactly two digits are taken; otherwise each digit is a number of its own.
            // "C12" holds rings 1 and 2, "C%12" holds ring 12, and "%01" is the same ring as "1".
            if (peek() == '%') {
                ++pos_;
                for (int d = 0; d < 2; ++d) {
                    if (!is_digit(peek())) fail_here();
                    number = number * 10 + static_cast<unsigned>(peek() - '0');
                    ++pos_;
                }
            } else {
                number = static_cast<unsigned>(peek() - '0');
                ++pos_;
            }
            links[atom].push_back(Link{true, 0, number, kind, start});
        }
    }

    // Callers check at_atom_start first; the last branch relies on it and takes any remaining
    // character as an aromatic symbol.
    std::size_t read_atom() {
        SmilesAtom atom;
        atom.position = pos_;
        const char c = peek();
        if (c == '*') {
            atom.kind = SmilesAtomKind::Star;
            atom.symbol = "*";
            ++pos_;
        } else if (c == '[') {
            atom.kind = SmilesAtomKind::Bracket;
            read_bracket(atom);
        } else if (is_upper(c)) {
            atom.kind = SmilesAtomKind::Aliphatic;
            // Only these two pairs are read as one symbol outside brackets, so "Cn" is an
            // aliphatic C followed by an aromatic n.
            const bool two = (c == 'C' && peek(1) == 'l') || (c == 'B' && peek(1) == 'r');
            atom.symbol = std::string(text_.substr(pos_, two ? 2 : 1));
            pos_ += two ? 2 : 1;
        } else {
            atom.kind = SmilesAtomKind::Aromatic;
            atom.symbol = std::string(1, c);
            ++pos_;
        }
        atoms.push_back(std::move(atom));
        links.emplace_back();
        return atoms.size() - 1;
    }

    // Reads a run of digits as an unsigned value; nullopt when it exceeds `limit`.
    std::optional<std::uint32_t> read_number(std::uint32_t limit) {
        std::uint64_t value = 0;
        bool too_large = false;
        while (is_digit(peek())) {
            value = value * 10 + static_cast<std::uint64_t>(peek() - '0');
            // Clamping keeps the 64-bit value from overflowing however long the run is, while the
            // loop goes on to consume every digit. With no digits the result is 0, so callers
            // check for one first.
            if (value > limit) {
                too_large = true;
                value = limit;
            }
            ++pos_;
        }
        if (too_large) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

    // The parts are tried once each in a fixed order: isotope, symbol, chirality, hydrogens,
    // charge, class. One out of place meets the check for "]" and is refused there, as the H in
    // "[C+H]" is.
    void read_bracket(SmilesAtom& atom) {
        ++pos_;  // "["
        if (is_digit(peek())) {
            const std::size_t start = pos_;
            atom.isotope = read_number(std::numeric_limits<std::uint32_t>::max());
            if (!atom.isotope) throw SyntaxFault{fmt::format("isotope out of range at position {}", start)};
        }
        read_bracket_symbol(atom);
        if (peek() == '@') read_chirality(atom);
        if (peek() == 'H') {
            ++pos_;
            atom.hydrogens = 1;
            // One digit at most: "[CH0]" stores 0, and in "[CH12]" the 2 fails the check for "]".
            if (is_digit(peek())) {
                atom.hydrogens = static_cast<std::uint8_t>(peek() - '0');
                ++pos_;
            }
        }
        if (peek() == '+' || peek() == '-') read_charge(atom);
        if (peek() == ':') {
            ++pos_;
            const std::size_t start = pos_;
            if (!is_digit(peek())) fail_here();
            atom.atom_class = read_number(std::numeric_limits<std::uint32_t>::max());
            if (!atom.atom_class) throw SyntaxFault{fmt::format("atom class out of range at position {}", start)};
        }
        if (peek() != ']') fail_here();
        ++pos_;
    }

    void read_bracket_symbol(SmilesAtom& atom) {
        const std::size_t start = pos_;
        const char c = peek();
        if (c == '*') {
            atom.symbol = "*";
            ++pos_;
            return;
        }
        if (is_lower(c)) {
            // The two-letter symbols come first; otherwise "[se]" would match "s" and then fail on
            // the "e".
            for (std::string_view aromatic : {"se", "as", "b", "c", "n", "o", "p", "s"}) {
                if (text_.substr(pos_, aromatic.size()) == aromatic) {
                    atom.symbol = std::string(aromatic);
                    pos_ += aromatic.size();
                    return;
                }
            }
            throw SyntaxFault{fmt::format("unknown element {:?} at position {}", std::string(1, c), start)};
        }
        if (!is_upper(c)) fail_here();
        const std::string one(1, c);
        // The longer symbol wins, so "[Co]" is cobalt. If only the first letter is an element,
        // that one is taken and the second letter then fails in read_bracket.
        if (is_lower(peek(1))) {
            const std::string two{c, peek(1)};
            if (is_element_symbol(two)) {
                atom.symbol = two;
                pos_ += 2;
                return;
            }
            if (!is_element_symbol(one)) {
                throw SyntaxFault{fmt::format("unknown element {:?} at position {}", two, start)};
            }
        }
        if (!is_element_symbol(one)) throw SyntaxFault{fmt::format("unknown element {:?} at position {}", one, start)};
        atom.symbol = one;
        ++pos_;
    }

    // "@", "@@", or "@" with TH1-2, AL1-2, SP1-3, TB1-20, OH1-30.
    void read_chirality(SmilesAtom& atom) {
        const std::size_t start = pos_;
        ++pos_;
        if (peek() == '@') {
            // An H straight after "@" is a hydrogen count, as in "[C@H]", so it must not start a
            // shape name. "OH" still works because it begins with O.
            ++pos_;
        } else if (is_upper(peek()) && peek() != 'H') {
            while (is_upper(peek()) && pos_ - start < 3) ++pos_;
            const std::string_view shape = text_.substr(start + 1, pos_ - start - 1);
            const std::size_t digits_start = pos_;
            while (is_digit(peek()) && pos_ - digits_start < 3) ++pos_;
            // Up to three digits are taken though two are allowed, so that "@TB100" is refused as
            // a whole rather than read as "@TB10" with a stray 0.
            const std::string_view digits = text_.substr(digits_start, pos_ - digits_start);
            // Stays 0 for an unknown shape, which the check below refuses.
            unsigned limit = 0;
            if (shape == "TH" || shape == "AL") limit = 2;
            else if (shape == "SP") limit = 3;
            else if (shape == "TB") limit = 20;
            else if (shape == "OH") limit = 30;
            unsigned value = 0;
            for (char d : digits) value = value * 10 + static_cast<unsigned>(d - '0');
            if (limit == 0 || digits.empty() || digits.size() > 2 || value < 1 || value > limit) {
                throw SyntaxFault{fmt::format("invalid chirality {:?} at position {}",
                                              std::string(text_.substr(start, pos_ - start)), start)};
            }
        }
        atom.chirality = std::string(text_.substr(start, pos_ - start));
    }

    // "+", "++", "+n", "-", "--", "-n" with |n| <= 15.
    void read_charge(SmilesAtom& atom) {
        const std::size_t start = pos_;
        const char sign = peek();
        ++pos_;
        int magnitude = 1;
        // Only one repeat is taken; a third sign, as in "[C+++]", fails the check for "]".
        if (peek() == sign) {
            magnitude = 2;
            ++pos_;
        } else if (is_digit(peek())) {
            // Consumes the whole run of digits even when too large, so the message shows the
            // charge in full. "+0" is accepted and stored as 0, distinct from no charge.
            const auto value = read_number(99);
            if (!value || *value > 15) {
                throw SyntaxFault{fmt::format("charge {:?} out of range at position {}",
                                              std::string(text_.substr(start, pos_ - start)), start)};
            }
            magnitude = static_cast<int>(*value);
        }
        atom.charge = static_cast<std::int8_t>(sign == '-' ? -magnitude : magnitude);
    }

    // A byte offset into text_, as are all positions reported from here; for ASCII input it equals
    // the character position.
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Joins the atoms through their links; ring numbers pair up in written order.
void build_graph(std::vector<SmilesAtom>& atoms, const std::vector<std::vector<Link>>& links) {
    // Placeholder partner for a ring bond still open. It equals no atom index, so `bonded` does
    // not match it.
    constexpr std::size_t kOpen = std::numeric_limits<std::size_t>::max();
    struct OpenRing {
        std::size_t atom;
        std::size_t slot;  // reserved entry in the atom's bond list
        SmilesBondKind kind;
        std::size_t position;
    };
    // Holds only rings now open; closing one frees its number for reuse, as in "C1CC1C1CC1".
    std::map<unsigned, OpenRing> open;
    auto bonded = [&](std::size_t a, std::size_t b) {
        return std::any_of(atoms[a].bonds.begin(), atoms[a].bonds.end(),
                           [&](const SmilesBond& bond) { return bond.partner == b; });
    };
    // Visiting atoms in written order is what orders the bond lists: an atom first adds its own
    // links, then later atoms append themselves to it. "C1CC1" gives atom 0 the partners 2, 1: the
    // ring bond fills the slot reserved before atom 1 was appended.
    for (std::size_t b = 0; b < atoms.size(); ++b) {
        for (const Link& link : links[b]) {
            if (!link.ring) {
                atoms[link.partner].bonds.push_back({b, link.kind});
                atoms[b].bonds.push_back({link.partner, link.kind});
                continue;
            }
            const auto it = open.find(link.ring_number);
            if (it == open.end()) {
                // The slot is the list's size before the placeholder is pushed, hence the
                // placeholder's index. An index stays valid when the vector grows; a reference
                // might not.
                open.emplace(link.ring_number, OpenRing{b, atoms[b].bonds.size(), link.kind, link.position});
                atoms[b].bonds.push_back({kOpen, SmilesBondKind::Elided});
                continue;
            }
            // Copied because erase destroys the map entry.
            const OpenRing ring = it->second;
            open.erase(it);
            if (ring.atom == b) {
                throw Error(fmt::format("Failed to build graph: ring bond {} at position {} closes on the atom that opened it",
                                        link.ring_number, link.position));
            }
            SmilesBondKind kind = ring.kind;
            if (link.kind != SmilesBondKind::Elided) {
                const auto directional = [](SmilesBondKind k) {
                    return k == SmilesBondKind::Up || k == SmilesBondKind::Down;
                };
                // A symbol on one side is enough: "C=1CCC1" gives a double bond. "/" and "\" count
                // as agreeing, and the opening side's symbol is then kept; "=" against "-" is
                // refused.
                const bool agree = ring.kind == SmilesBondKind::Elided || ring.kind == link.kind ||
                                   (directional(ring.kind) && directional(link.kind));
                if (!agree) {
                    throw Error(fmt::format(
                        "Failed to build graph: ring bond {} at position {} has bond {:?}, but it was opened with {:?} at position {}",
                        link.ring_number, link.position, std::string(bond_symbol(link.kind)),
                        std::string(bond_symbol(ring.kind)), ring.position));
                }
                if (ring.kind == SmilesBondKind::Elided) kind = link.kind;
            }
            // Catches "C1C1", where the chain already bonds the two atoms, and "C12CC12", where
            // ring 1 has just done so. Chain links need no such check, since each one is the first
            // link of a new atom.
            if (bonded(ring.atom, b)) {
                throw Error(fmt::format("Failed to build graph: ring bond {} at position {} joins two atoms that are already bonded",
                                        link.ring_number, link.position));
            }
            atoms[ring.atom].bonds[ring.slot] = {b, kind};
            atoms[b].bonds.push_back({ring.atom, kind});
        }
    }
    if (!open.empty()) {
        // The map is sorted by ring number, so the earliest opening is searched for by position:
        // "C2CC1" reports ring 2.
        const auto first = std::min_element(open.begin(), open.end(), [](const auto& x, const auto& y) {
            return x.second.position < y.second.position;
        });
        throw Error(fmt::format("Failed to build graph: unclosed ring bond {} at position {}", first->first,
                                first->second.position));
    }
}

}  // namespace

std::vector<SmilesAtom> read_smiles(std::string_view smiles) {
    SyntaxReader reader(smiles);
    try {
        reader.run();
    } catch (const SyntaxFault& fault) {
        throw Error(fmt::format("Failed to parse SMILES '{}': {}", smiles, fault.what));
    }
    // Outside the try block because build_graph throws Error with its own prefix already in place.
    build_graph(reader.atoms, reader.links);
    // The member is not a local variable, so without std::move the whole vector would be copied.
    return std::move(reader.atoms);
}

}  // namespace zolt::construct
