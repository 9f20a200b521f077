#include <vector>

#include "fuzz_targets.hpp"
#include "zolt/analysis/selection.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A Smart Query read as one group and as a pair against a small mixture, and the groups
// checked against the atom count as the analyses do.
int fuzz_query(const std::uint8_t* data, std::size_t size) {
    static const analysis::SelectionEngine engine([] {
        const struct { const char* element; const char* res; std::uint64_t type; } rows[] = {
            {"O", "SOL", 1}, {"H", "SOL", 2}, {"H", "SOL", 2}, {"Na", "ION", 3}, {"Cl", "ION", 4},
            {"C", "TOL", 5}, {"c", "tol", 5}, {"1", "UNK", 1}, {"", "", 0}, {"R", "PE", 6}};
        std::vector<AtomInfo> atoms;
        for (const auto& r : rows) atoms.push_back({r.element, r.res, atoms.size(), r.type});
        return atoms;
    }());
    const std::string_view query = as_text(data, size);
    try {
        analysis::check_selection_bounds(engine.select(query), engine.atoms.size());
    } catch (const Error&) {
    }
    try {
        const auto [a, b] = engine.select_pair(query);
        analysis::check_selection_bounds(a, engine.atoms.size());
        analysis::check_selection_bounds(b, engine.atoms.size());
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
