#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zolt/construct/chain_lengths.hpp"
#include "zolt/construct/monomer_sequence.hpp"

namespace zolt::construct {

// How successive monomer copies of a chain are mirrored.
enum class Tacticity { Isotactic, Syndiotactic, Atactic };

// The name shown in summaries: "Isotactic", "Syndiotactic", "Atactic".
constexpr std::string_view display_name(Tacticity t) {
    switch (t) {
        case Tacticity::Isotactic: return "Isotactic";
        case Tacticity::Syndiotactic: return "Syndiotactic";
        case Tacticity::Atactic: return "Atactic";
    }
    return "";
}

// The tacticities by the names recipes and Python spell them.
inline constexpr std::pair<std::string_view, Tacticity> kTacticityNames[] = {
    {"isotactic", Tacticity::Isotactic}, {"syndiotactic", Tacticity::Syndiotactic}, {"atactic", Tacticity::Atactic}};

// SMILES of the groups that end a chain, each with exactly one attachment point ("*"); an
// absent group leaves the chain's own cap (a hydrogen) at that end.
struct EndGroupSmiles {
    std::optional<std::string> head;  // in place of the head cap of the first copy
    std::optional<std::string> tail;  // in place of the tail cap of the last copy
};

// A polymer chain description. Indices point into the monomer's atoms.
struct PolymerParams {
    std::optional<std::uint64_t> head_index;          // bonded to the previous monomer; absent means 0
    std::optional<std::uint64_t> tail_index;          // bonded to the next monomer; absent means the last atom
    std::optional<std::uint64_t> head_leaving_index;  // leaves when joined to a predecessor; absent means none
    std::optional<std::uint64_t> tail_leaving_index;  // leaves when a successor is joined; absent means none
    std::uint64_t degree = 1;                         // monomer copies per chain, unless `lengths` is given
    std::uint64_t n_chains = 1;                       // chains of the component
    std::optional<Tacticity> tacticity;               // absent behaves as isotactic
    std::optional<LengthDistribution> lengths;        // chains of varying degree (chain_lengths.hpp)
    EndGroupSmiles end_groups;
    // Several monomers in a given order (a copolymer); absent for a chain of one monomer.
    std::optional<MonomerSequence> sequence;
};

}  // namespace zolt::construct
