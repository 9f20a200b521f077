#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/model/atom_info.hpp"

namespace zolt::analysis {

class QueryText;

// Atom indices picked by a query, in the order and with the repetitions the query produces.
using Selection = std::vector<std::uint64_t>;

// Reads Smart Query selections ("type 1", "element O and resname SOL", "index 0:100",
// "mol 1:11", "not element H", pairs joined by "with") against one trajectory's atom records.
class SelectionEngine {
public:
    explicit SelectionEngine(std::vector<AtomInfo> atoms);

    // Throws zolt::Error: "Missing type ID", "Missing index range", "Missing element name",
    // "Missing residue name", "Missing molecule id", "mol" on atoms without molecule ids, the
    // integer parser's messages, or the messages for "not" without
    // a query and for an index range longer than the atom list; its nested cause names the
    // offending word and its column ("query word \"one\" at column 6"). Time and memory grow
    // linearly with the query, whatever its chains of "not" and lists of "and".
    Selection select(std::string_view query) const;

    // Two groups from a query split once at " with ", else " - ", else "-" (searched ignoring
    // case); without a separator both groups are the query's selection.
    std::pair<Selection, Selection> select_pair(std::string_view query) const;

    std::vector<AtomInfo> atoms;

private:
    // One part of an " and " list, read: what it matches and how many "not" precede it.
    struct Term {
        enum class Kind { Element, Residue, Type, Indices, Molecules };
        Kind kind = Kind::Element;
        std::string_view name{};  // element or residue name
        std::uint64_t type_id = 0;
        Selection indices{};
        std::vector<std::pair<std::uint64_t, std::uint64_t>> molecules{};  // inclusive id ranges, sorted
        std::size_t negations = 0;
    };

    Selection select_text(const QueryText& text, std::string_view query) const;
    // Reading raises every error of a part; evaluating it cannot fail.
    Term read_term(const QueryText& text, std::string_view part) const;
    Term read_simple(const QueryText& text, std::string_view q) const;
    Selection read_indices(const QueryText& text, std::string_view q, const std::vector<std::string_view>& words) const;
    Term read_molecules(const QueryText& text, const std::vector<std::string_view>& words) const;
    Selection evaluate(const Term& term) const;
    Selection select_where(bool (*match)(const AtomInfo&, std::string_view), std::string_view value) const;
};

// Throws zolt::Error "Index {} is out of bounds for system with {} atoms" for the first entry
// of `selection` not smaller than `n_atoms`.
void check_selection_bounds(const Selection& selection, std::size_t n_atoms);

}  // namespace zolt::analysis
