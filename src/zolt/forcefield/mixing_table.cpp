/*
 * Reduces the atoms' parameter rows to the distinct ones and tabulates the mixed constants for
 * every ordered pair, so a lookup works with the two types either way round.
 */
#include "zolt/forcefield/mixing_table.hpp"

#include <algorithm>
#include <cmath>

namespace zolt::forcefield {

MixingTable::MixingTable(const std::vector<const UffParams*>& params) {
    std::vector<const UffParams*> rows;
    type_of.reserve(params.size());
    for (const UffParams* p : params) {
        // Rows are told apart by address, not by content: pointers A, B, A give types 0, 1, 0. A
        // null pointer gets a type of its own.
        auto it = std::find(rows.begin(), rows.end(), p);
        if (it == rows.end()) it = rows.insert(rows.end(), p);
        type_of.push_back(static_cast<std::uint32_t>(it - rows.begin()));
    }
    types = rows.size();
    entries.assign(types * types, Entry{});
    for (std::size_t a = 0; a < types; ++a) {
        for (std::size_t b = 0; b < types; ++b) {
            if (rows[a] == nullptr || rows[b] == nullptr) continue;
            Entry& e = entries[a * types + b];
            e.x = std::sqrt(rows[a]->vdw_distance * rows[b]->vdw_distance);
            e.inv_close = 1.0 / (0.1 * e.x);
            e.root_depth = std::sqrt(rows[a]->vdw_depth * rows[b]->vdw_depth);
        }
    }
}

}  // namespace zolt::forcefield
