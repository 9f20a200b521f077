#pragma once
#include <cstddef>
#include <string_view>
#include <utility>

#include "zolt/analysis/selection.hpp"

namespace zolt::analysis {

// The group a query selects, checked for an analysis of `n_atoms` atoms: every index within
// range, and at least one atom (else zolt::Error quoting the query).
Selection analysis_group(const SelectionEngine& engine, std::string_view query, std::size_t n_atoms);

// The two groups of a pair query ("A with B"), each checked as analysis_group does.
std::pair<Selection, Selection> analysis_group_pair(const SelectionEngine& engine, std::string_view query,
                                                    std::size_t n_atoms);

}  // namespace zolt::analysis
