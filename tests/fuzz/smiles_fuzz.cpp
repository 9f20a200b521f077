#include "fuzz_targets.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// Coordinates, relaxation and charges cost far more than reading, so the whole template
// building runs on short strings only; every string goes through the reader and the graph.
constexpr std::size_t kLongestFullBuild = 40;

// A SMILES string read into a graph and, when short, built into a charged, relaxed template
// as a recipe component is.
int fuzz_smiles(const std::uint8_t* data, std::size_t size) {
    const std::string_view smiles = as_text(data, size);
    try {
        construct::smiles_to_graph_template(smiles);
        if (size > kLongestFullBuild) return 0;
        MoleculeTemplate molecule = construct::parse_smiles(smiles);
        charges::assign_partial_charges(molecule);
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
