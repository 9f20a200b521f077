#include "zolt/analysis/selection.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::analysis {
namespace {

bool element_is(const AtomInfo& atom, std::string_view value) { return util::ascii_iequals(atom.element, value); }
bool res_name_is(const AtomInfo& atom, std::string_view value) { return util::ascii_iequals(atom.res_name, value); }

bool is_ascii_alpha(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A sorted copy for membership tests.
class IndexSet {
public:
    explicit IndexSet(Selection indices) : sorted_(std::move(indices)) {
        if (!std::is_sorted(sorted_.begin(), sorted_.end())) std::sort(sorted_.begin(), sorted_.end());
    }
    bool contains(std::uint64_t index) const { return std::binary_search(sorted_.begin(), sorted_.end(), index); }

private:
    Selection sorted_;
};

}  // namespace

// The lower-cased query that every part and word is a view into, so that an error can say
// where its word stands.
class QueryText {
public:
    explicit QueryText(std::string_view query) : text_(util::to_lower(query)) {}
    std::string_view view() const { return text_; }

    // Throws zolt::Error `message`, with a nested cause naming `word` (a view into the text)
    // and its one-based column, counted in characters.
    [[noreturn]] void fail(const std::string& message, std::string_view word) const {
        const auto offset = static_cast<std::size_t>(word.data() - text_.data());
        std::size_t column = 1;
        for (std::size_t pos = 0; pos < offset;) {
            util::next_code_point(text_, pos);
            ++column;
        }
        try {
            throw Error(fmt::format("query word {} at column {}", util::quoted(word), column));
        } catch (const Error&) {
            std::throw_with_nested(Error(message));
        }
    }

    // The unsigned number in `word`; a parse failure keeps the parser's message and names the word.
    std::uint64_t number(std::string_view word) const {
        try {
            return util::parse_u64(word);
        } catch (const Error& e) {
            fail(e.what(), word);
        }
    }

private:
    std::string text_;
};

namespace {

// The first whitespace-separated word of trimmed text.
std::string_view first_word(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (util::is_unicode_whitespace(util::next_code_point(text, pos))) return text.substr(0, start);
    }
    return text;
}

// An index range longer than the atom list always reaches past the last atom, and its length
// is bounded only by the query: it is refused before anything is allocated, naming the first
// number beyond the atoms, as the bounds check of a selection would.
[[noreturn]] void throw_range_too_long(const QueryText& text, std::string_view word, std::uint64_t first,
                                       std::size_t n_atoms) {
    text.fail(fmt::format("Index {} is out of bounds for system with {} atoms",
                          std::max<std::uint64_t>(first, n_atoms), n_atoms),
              word);
}

}  // namespace

SelectionEngine::SelectionEngine(std::vector<AtomInfo> atoms_in) : atoms(std::move(atoms_in)) {}

// Parts of an " and " list are read one after another, and a chain of "not" prefixes is counted
// rather than followed: the cost is one pass over the query plus one pass over the atoms per
// distinct part, whatever the nesting, and nothing is copied per level.
Selection SelectionEngine::select(std::string_view query) const {
    const QueryText text(query);
    return select_text(text, text.view());
}

Selection SelectionEngine::select_text(const QueryText& text, std::string_view query) const {
    constexpr std::string_view kAnd = " and ";
    const std::string_view q = util::trim(query);
    std::size_t at = q.find(kAnd);
    Selection result = evaluate(read_term(text, q.substr(0, at)));
    // A part already applied changes nothing when repeated; once the result is empty, later
    // parts are only read, so that their errors are still reported.
    std::unordered_set<std::string_view> applied{util::trim(q.substr(0, at))};
    while (at != std::string_view::npos) {
        const std::size_t start = at + kAnd.size();
        at = q.find(kAnd, start);
        const std::string_view part = q.substr(start, at == std::string_view::npos ? at : at - start);
        const Term term = read_term(text, part);
        if (result.empty() || !applied.insert(util::trim(part)).second) continue;
        const IndexSet keep(evaluate(term));
        std::erase_if(result, [&](std::uint64_t index) { return !keep.contains(index); });
    }
    return result;
}

SelectionEngine::Term SelectionEngine::read_term(const QueryText& text, std::string_view part) const {
    std::string_view q = util::trim(part);
    std::size_t negations = 0;
    while (q.size() >= 3 && first_word(q) == "not") {
        if (q.size() <= 4) text.fail("Missing query after \"not\"", q.substr(0, 3));
        if (!util::is_char_boundary(q, 4)) {
            text.fail("The query after \"not\" must be separated from it by a single space", q.substr(0, 3));
        }
        q = util::trim(q.substr(4));
        ++negations;
    }
    Term term = read_simple(text, q);
    term.negations = negations;
    return term;
}

SelectionEngine::Term SelectionEngine::read_simple(const QueryText& text, std::string_view q) const {
    // A bare one- or two-letter word is an element symbol; the empty query matches empty elements.
    if (q.size() < 3 && is_ascii_alpha(q)) return Term{.kind = Term::Kind::Element, .name = q};

    const auto words = util::split_whitespace(q);
    const std::string_view head = words.front();
    if (head == "type") {
        if (words.size() < 2) text.fail("Missing type ID", head);
        Term term{.kind = Term::Kind::Type};
        term.type_id = text.number(words[1]);
        return term;
    }
    if (head == "index") {
        if (words.size() < 2) text.fail("Missing index range", head);
        Term term{.kind = Term::Kind::Indices};
        term.indices = read_indices(text, q, words);
        return term;
    }
    if (head == "element") {
        if (words.size() < 2) text.fail("Missing element name", head);
        return Term{.kind = Term::Kind::Element, .name = words[1]};
    }
    if (head == "mol") return read_molecules(text, words);
    if (head == "resname" || head == "residue") {
        if (words.size() < 2) text.fail("Missing residue name", head);
        return Term{.kind = Term::Kind::Residue, .name = words[1]};
    }
    return Term{.kind = Term::Kind::Element, .name = head};
}

Selection SelectionEngine::read_indices(const QueryText& text, std::string_view q,
                                        const std::vector<std::string_view>& words) const {
    const std::size_t n_atoms = atoms.size();
    // first, first + 1, ..., first + count - 1, refused when longer than the atom list.
    auto range = [&](std::uint64_t first, std::uint64_t count, std::string_view word) {
        if (count > n_atoms) throw_range_too_long(text, word, first, n_atoms);
        Selection out(static_cast<std::size_t>(count));
        for (std::uint64_t k = 0; k < count; ++k) out[k] = first + k;
        return out;
    };
    if (q.find(" to ") != std::string_view::npos) {
        const std::uint64_t first = text.number(words[1]);
        // A missing bound reads as the empty word just after the last one.
        const std::string_view last_word = words.size() > 3 ? words[3] : q.substr(q.size());
        const std::uint64_t last = text.number(last_word);
        if (first > last) return {};
        if (last - first >= n_atoms) throw_range_too_long(text, words[1], first, n_atoms);  // before + 1 can overflow
        return range(first, last - first + 1, words[1]);
    }
    const std::string_view word = words[1];
    const std::size_t colon = word.find(':');
    if (colon != std::string_view::npos && word.find(':', colon + 1) == std::string_view::npos) {
        const std::uint64_t first = text.number(word.substr(0, colon));
        const std::uint64_t end = text.number(word.substr(colon + 1));
        if (first >= end) return {};
        return range(first, end - first, word);
    }
    Selection out;
    for (std::size_t w = 1; w < words.size(); ++w) {
        try {
            out.push_back(util::parse_u64(words[w]));
        } catch (const Error&) {
            // words that are not numbers are skipped
        }
    }
    return out;
}

// "mol 3", "mol 1:11" (ids 1 to 10, the end excluded as for index), "mol 1 to 10" (the end
// included) and "mol 3 5 9"; every word must be a number. Atoms of molecule 0 belong to none.
SelectionEngine::Term SelectionEngine::read_molecules(const QueryText& text,
                                                      const std::vector<std::string_view>& words) const {
    const std::string_view head = words.front();
    if (words.size() < 2) text.fail("Missing molecule id", head);
    if (std::none_of(atoms.begin(), atoms.end(), [](const AtomInfo& a) { return a.molecule != 0; })) {
        text.fail("The atoms carry no molecule ids (a \"mol\" column, .gro residue numbers or a topology)", head);
    }
    Term term{.kind = Term::Kind::Molecules};
    const std::string_view word = words[1];
    const std::size_t colon = word.find(':');
    if (words.size() == 4 && words[2] == "to") {
        term.molecules.emplace_back(text.number(words[1]), text.number(words[3]));
    } else if (words.size() == 2 && colon != std::string_view::npos) {
        const std::uint64_t first = text.number(word.substr(0, colon));
        const std::uint64_t end = text.number(word.substr(colon + 1));
        if (first < end) term.molecules.emplace_back(first, end - 1);
    } else {
        for (std::size_t w = 1; w < words.size(); ++w) {
            const std::uint64_t id = text.number(words[w]);
            term.molecules.emplace_back(id, id);
        }
    }
    // Sorted and merged into disjoint ranges, so one binary search finds an id's range.
    auto& ranges = term.molecules;
    std::erase_if(ranges, [](const auto& r) { return r.first > r.second; });
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (kept > 0 && ranges[k].first <= ranges[kept - 1].second) {
            ranges[kept - 1].second = std::max(ranges[kept - 1].second, ranges[k].second);
        } else {
            ranges[kept++] = ranges[k];
        }
    }
    ranges.resize(kept);
    return term;
}

Selection SelectionEngine::evaluate(const Term& term) const {
    Selection inner;
    switch (term.kind) {
        case Term::Kind::Element: inner = select_where(element_is, term.name); break;
        case Term::Kind::Residue: inner = select_where(res_name_is, term.name); break;
        case Term::Kind::Type:
            for (const AtomInfo& atom : atoms) {
                if (atom.type_id == term.type_id) inner.push_back(atom.index);
            }
            break;
        case Term::Kind::Indices: inner = term.indices; break;
        case Term::Kind::Molecules:
            for (const AtomInfo& atom : atoms) {
                if (atom.molecule == 0) continue;
                // The last range starting at or before the id is the only one that can hold it.
                const auto it = std::upper_bound(term.molecules.begin(), term.molecules.end(),
                                                 std::pair{atom.molecule, ~std::uint64_t{0}});
                if (it != term.molecules.begin() && std::prev(it)->second >= atom.molecule) inner.push_back(atom.index);
            }
            break;
    }
    if (term.negations == 0) return inner;
    // not X keeps the atoms whose index is outside X; not not X those whose index is in X.
    const IndexSet set(std::move(inner));
    const bool keep_members = term.negations % 2 == 0;
    Selection out;
    for (const AtomInfo& atom : atoms) {
        if (set.contains(atom.index) == keep_members) out.push_back(atom.index);
    }
    return out;
}

Selection SelectionEngine::select_where(bool (*match)(const AtomInfo&, std::string_view), std::string_view value) const {
    Selection out;
    for (const AtomInfo& atom : atoms) {
        if (match(atom, value)) out.push_back(atom.index);
    }
    return out;
}

std::pair<Selection, Selection> SelectionEngine::select_pair(std::string_view query) const {
    const QueryText text(query);
    const std::string_view lowered = text.view();
    for (std::string_view separator : {" with ", " - ", "-"}) {
        const std::size_t at = lowered.find(separator);
        if (at == std::string::npos) continue;
        // The cut is made in the query as given, at the position found in its lower-case form.
        if (lowered.size() != query.size()) {
            throw Error("Cannot split a pair query whose lower-case form differs in length from it");
        }
        Selection left = select_text(text, lowered.substr(0, at));
        return {std::move(left), select_text(text, lowered.substr(at + separator.size()))};
    }
    Selection both = select_text(text, lowered);
    return {both, both};
}

void check_selection_bounds(const Selection& selection, std::size_t n_atoms) {
    for (std::uint64_t index : selection) {
        if (index >= n_atoms) {
            throw Error(fmt::format("Index {} is out of bounds for system with {} atoms", index, n_atoms));
        }
    }
}

}  // namespace zolt::analysis
