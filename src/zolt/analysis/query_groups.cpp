/*
 * Turns a selection query into one or two atom groups for an analysis, throwing when a group has
 * an index out of range or holds no atoms.
 */
#include "zolt/analysis/query_groups.hpp"

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::analysis {

Selection analysis_group(const SelectionEngine& engine, std::string_view query, std::size_t n_atoms) {
    Selection group = engine.select(query);
    check_selection_bounds(group, n_atoms);
    if (group.empty()) throw Error(fmt::format("The query \"{}\" selects no atoms", query));
    return group;
}

std::pair<Selection, Selection> analysis_group_pair(const SelectionEngine& engine, std::string_view query,
                                                    std::size_t n_atoms) {
    auto groups = engine.select_pair(query);
    check_selection_bounds(groups.first, n_atoms);
    check_selection_bounds(groups.second, n_atoms);
    // The pairs hold pointers, so the loop inspects the groups without copying them. When both are
    // empty, the first is the one reported.
    for (const auto& [group, name] : {std::pair{&groups.first, "first"}, std::pair{&groups.second, "second"}}) {
        if (group->empty()) throw Error(fmt::format("The {} group of the query \"{}\" selects no atoms", name, query));
    }
    return groups;
}

}  // namespace zolt::analysis
