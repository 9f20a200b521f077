/*
 * Turns a polymer component into the monomers its chains are built from and the order in which
 * each chain uses them. A component without a sequence yields a single monomer and orders made of
 * zeros, while a copolymer looks up one template per monomer key. The orders hold indices into the
 * monomer list, so both must come from the same component settings. The checks refuse a sequence
 * that conflicts with the chain lengths.
 */
#include "zolt/assembly/polymer_monomers.hpp"

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::assembly {

std::string monomer_template_name(const std::string& component, const std::string& key) {
    return component + ":" + key;
}

std::vector<construct::ChainMonomer> chain_monomers(const ComponentConfig& c,
                                                    const std::map<std::string, MoleculeTemplate>& templates) {
    if (!c.polymer_params) throw Error(fmt::format("Component '{}' is a polymer without polymer_params", c.name));
    construct::PolymerParams chain = *c.polymer_params;
    // The settings are a copy, so clearing the sequence for the individual monomers leaves the
    // component intact.
    chain.sequence.reset();
    if (!c.polymer_params->sequence) {
        const auto it = templates.find(c.name);
        if (it == templates.end()) throw Error(fmt::format("No template for {}", c.name));
        return {construct::ChainMonomer{it->second, chain, {}}};
    }
    // One set of indices cannot describe several templates, so they are cleared and
    // complete_polymer_indices works them out for each monomer.
    chain.head_index.reset();
    chain.tail_index.reset();
    chain.head_leaving_index.reset();
    chain.tail_leaving_index.reset();
    std::vector<construct::ChainMonomer> monomers;
    for (const auto& [key, smiles] : c.polymer_params->sequence->monomers) {
        const auto it = templates.find(monomer_template_name(c.name, key));
        if (it == templates.end()) throw Error(fmt::format("Component '{}': no template for monomer '{}'", c.name, key));
        // Counting first lets the error name the monomer before any indices are resolved.
        const std::size_t attachments = construct::count_attachment_atoms(it->second);
        if (attachments != 2) {
            throw Error(fmt::format("Component '{}', monomer '{}': {}", c.name, key,
                                    construct::attachment_count_message(attachments)));
        }
        construct::ChainMonomer monomer{it->second, chain, key};
        try {
            construct::complete_polymer_indices(monomer.molecule, monomer.params);
        } catch (const Error& e) {
            throw Error(fmt::format("Component '{}', monomer '{}': {}", c.name, key, e.what()));
        }
        monomers.push_back(std::move(monomer));
    }
    return monomers;
}

std::vector<std::vector<std::size_t>> chain_orders(const ComponentConfig& c, const std::vector<std::uint64_t>& degrees) {
    if (c.polymer_params && c.polymer_params->sequence) return construct::monomer_orders(*c.polymer_params->sequence, degrees);
    std::vector<std::vector<std::size_t>> orders;
    orders.reserve(degrees.size());
    // Degrees 3 and 2 give {0, 0, 0} and {0, 0}.
    for (const std::uint64_t degree : degrees) orders.emplace_back(degree, 0);
    return orders;
}

void check_copolymer_sequence(const ComponentConfig& c) {
    if (!c.polymer_params || !c.polymer_params->sequence) return;
    try {
        construct::check_sequence(*c.polymer_params->sequence);
    } catch (const Error& e) {
        throw Error(fmt::format("Component '{}': {}", c.name, e.what()));
    }
}

void check_copolymer(const ComponentConfig& c) {
    if (!c.polymer_params || !c.polymer_params->sequence) return;
    const construct::PolymerParams& p = *c.polymer_params;
    // The sequence is checked before its fixed degree is asked for.
    check_copolymer_sequence(c);
    const std::optional<std::uint64_t> fixed = p.sequence->fixed_degree();
    if (fixed && p.lengths) {
        throw Error(fmt::format("Component '{}': a sequence sets the length of every chain; length_distribution works "
                                "with alternating or random",
                                c.name));
    }
    // A sequence of 100 monomers with degree 80 is refused; read_polymer_params fills in an
    // omitted degree, so that case passes.
    if (fixed && *fixed != p.degree) {
        throw Error(fmt::format("Component '{}': degree is {} but the sequence has {} monomers", c.name, p.degree, *fixed));
    }
}

}  // namespace zolt::assembly
