#include "zolt/analysis/selection.hpp"

#include <algorithm>
#include <optional>
#include <string>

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

std::vector<std::string_view> split_all(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A sorted copy for membership tests.
class IndexSet {
public:
    explicit IndexSet(Selection indices) : sorted_(std::move(indices)) { std::sort(sorted_.begin(), sorted_.end()); }
    bool contains(std::uint64_t index) const { return std::binary_search(sorted_.begin(), sorted_.end(), index); }

private:
    Selection sorted_;
};

// An index range longer than the atom list always reaches past the last atom, and its length
// is bounded only by the query: it is refused before anything is allocated, naming the first
// number beyond the atoms, as the bounds check of a selection would.
[[noreturn]] void throw_range_too_long(std::uint64_t first, std::size_t n_atoms) {
    throw Error(fmt::format("Index {} is out of bounds for system with {} atoms", std::max<std::uint64_t>(first, n_atoms),
                            n_atoms));
}

// first, first + 1, ..., first + count - 1.
Selection index_range(std::uint64_t first, std::uint64_t count, std::size_t n_atoms) {
    if (count > n_atoms) throw_range_too_long(first, n_atoms);
    Selection out(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count; ++k) out[k] = first + k;
    return out;
}

}  // namespace

SelectionEngine::SelectionEngine(std::vector<AtomInfo> atoms_in) : atoms(std::move(atoms_in)) {}

Selection SelectionEngine::select_where(bool (*match)(const AtomInfo&, std::string_view), std::string_view value) const {
    Selection out;
    for (const AtomInfo& atom : atoms) {
        if (match(atom, value)) out.push_back(atom.index);
    }
    return out;
}

Selection SelectionEngine::select(std::string_view query) const {
    const std::string q = util::to_lower(util::trim(query));

    if (q.find(" and ") != std::string::npos) {
        const auto parts = split_all(q, " and ");
        Selection result = select(parts.front());
        for (std::size_t p = 1; p < parts.size(); ++p) {
            const IndexSet keep(select(parts[p]));
            std::erase_if(result, [&](std::uint64_t index) { return !keep.contains(index); });
        }
        return result;
    }

    // A bare one- or two-letter word is an element symbol; the empty query matches empty elements.
    if (q.size() < 3 && is_ascii_alpha(q)) return select_where(element_is, q);

    const auto words = util::split_whitespace(q);
    const std::string_view head = words.front();

    if (head == "not") {
        if (q.size() <= 4) throw Error("Missing query after \"not\"");
        if (!util::is_char_boundary(q, 4)) {
            throw Error("The query after \"not\" must be separated from it by a single space");
        }
        const IndexSet excluded(select(std::string_view(q).substr(4)));
        Selection out;
        for (const AtomInfo& atom : atoms) {
            if (!excluded.contains(atom.index)) out.push_back(atom.index);
        }
        return out;
    }
    if (head == "type") {
        if (words.size() < 2) throw Error("Missing type ID");
        const std::uint64_t type = util::parse_u64(words[1]);
        Selection out;
        for (const AtomInfo& atom : atoms) {
            if (atom.type_id == type) out.push_back(atom.index);
        }
        return out;
    }
    if (head == "index") {
        if (words.size() < 2) throw Error("Missing index range");
        return select_index(q, words);
    }
    if (head == "element") {
        if (words.size() < 2) throw Error("Missing element name");
        return select_where(element_is, words[1]);
    }
    if (head == "resname" || head == "residue") {
        if (words.size() < 2) throw Error("Missing residue name");
        return select_where(res_name_is, words[1]);
    }
    return select_where(element_is, head);
}

Selection SelectionEngine::select_index(std::string_view q, const std::vector<std::string_view>& words) const {
    if (q.find(" to ") != std::string_view::npos) {
        const std::uint64_t first = util::parse_u64(words[1]);
        const std::uint64_t last = util::parse_u64(words.size() > 3 ? words[3] : std::string_view{});
        if (first > last) return {};
        if (last - first >= atoms.size()) throw_range_too_long(first, atoms.size());  // before + 1 can overflow
        return index_range(first, last - first + 1, atoms.size());
    }
    const auto pieces = split_all(words[1], ":");
    if (pieces.size() == 2) {
        const std::uint64_t first = util::parse_u64(pieces[0]);
        const std::uint64_t end = util::parse_u64(pieces[1]);
        if (first >= end) return {};
        return index_range(first, end - first, atoms.size());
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

std::pair<Selection, Selection> SelectionEngine::select_pair(std::string_view query) const {
    const std::string lowered = util::to_lower(query);
    for (std::string_view separator : {" with ", " - ", "-"}) {
        const std::size_t at = lowered.find(separator);
        if (at == std::string::npos) continue;
        // The cut is made in the query as given, at the position found in its lower-case form.
        if (lowered.size() != query.size()) {
            throw Error("Cannot split a pair query whose lower-case form differs in length from it");
        }
        return {select(query.substr(0, at)), select(query.substr(at + separator.size()))};
    }
    Selection both = select(query);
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
