#include <string>
#include <vector>

#include "fuzz_targets.hpp"
#include "zolt/assembly/build_checks.hpp"
#include "zolt/assembly/recipe.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A recipe document read with its unknown-key warnings, then checked as a build would be.
int fuzz_recipe(const std::uint8_t* data, std::size_t size) {
    try {
        std::vector<std::string> warnings;
        const assembly::Recipe recipe = assembly::parse_recipe(as_text(data, size), &warnings);
        assembly::check_build_inputs(recipe, {});
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
