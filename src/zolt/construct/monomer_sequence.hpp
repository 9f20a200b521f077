#pragma once
// The monomers of a copolymer and the order in which they follow one another along a chain.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolt::construct {

// How the order of a copolymer's monomers is given.
enum class SequenceForm {
    Blocks,       // "S50 M50": runs of one monomer, each a key followed by its count
    Listed,       // [S, M, M, S]: one key per position
    Alternating,  // [S, M]: the keys repeated in turn up to the degree
    Random,       // {S: 0.7, M: 0.3}: each position drawn on its own with these probabilities
};

// Several monomers, each named by a key that is also the residue name of its copies, and one
// form of their order.
struct MonomerSequence {
    std::vector<std::pair<std::string, std::string>> monomers;  // key, SMILES; in the order given
    SequenceForm form = SequenceForm::Blocks;
    std::vector<std::pair<std::string, std::uint64_t>> blocks;  // Blocks and Listed (count 1 each)
    std::vector<std::string> cycle;                             // Alternating
    std::vector<std::pair<std::string, double>> fractions;      // Random

    // The chain length a Blocks or Listed order fixes; nullopt for Alternating and Random.
    // Throws zolt::Error "the counts of `sequence` add up to more than {} monomers" when the
    // sum does not fit 64 bits.
    std::optional<std::uint64_t> fixed_degree() const;
};

// The blocks of "S50 M50": whitespace-separated runs, each a key followed by its count (the
// trailing digits; a run without digits counts 1). Throws zolt::Error for an empty text, a
// count of 0 or one too large.
std::vector<std::pair<std::string, std::uint64_t>> parse_blocks(std::string_view text);

// Refuses a sequence that cannot make chains: no monomers, an empty key or one holding
// whitespace, a key given twice, an empty order, a key of the order that names no monomer,
// block counts whose sum does not fit 64 bits, a fraction outside [0, 1] or fractions whose sum
// is not 1 (within 1e-6). Throws zolt::Error. Takes time linear in the monomers and the order.
void check_sequence(const MonomerSequence& sequence);

// For each chain, in turn, the monomer (index into sequence.monomers) at each of its
// `degrees[chain]` positions, for a sequence that check_sequence accepts. Random orders draw one
// uniform number per position from the calling thread's generator, chain after chain. The keys
// are looked up once for all chains.
std::vector<std::vector<std::size_t>> monomer_orders(const MonomerSequence& sequence,
                                                     const std::vector<std::uint64_t>& degrees);

// "S 70 (70.0%), M 30 (30.0%)": how many positions of `orders` hold each monomer.
std::string composition_text(const MonomerSequence& sequence, const std::vector<std::vector<std::size_t>>& orders);

}  // namespace zolt::construct
