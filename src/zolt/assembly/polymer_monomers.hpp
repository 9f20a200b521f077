#pragma once
// The monomers a polymer component's chains are made of, and the order of each chain.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zolt/assembly/recipe.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::assembly {

// The template key of monomer `key` of copolymer component `component`: "COMPONENT:KEY".
std::string monomer_template_name(const std::string& component, const std::string& key);

// The monomers of polymer component `c` as the chain builders take them: its own template (a
// chain of one monomer), or, for a copolymer, the template of each monomer in the order the
// sequence lists them, its residue name the monomer's key. Every monomer gets the component's
// chain settings (tacticity, end groups) and its attachment indices: a homopolymer's from its
// params, a copolymer monomer's from its two attachment points (resolve_polymer_indices).
// Throws zolt::Error naming the component (and the monomer) when a template is missing or a
// copolymer monomer has other than two attachment points.
std::vector<construct::ChainMonomer> chain_monomers(const ComponentConfig& c,
                                                    const std::map<std::string, MoleculeTemplate>& templates);

// The monomer order of every chain of polymer component `c`, chain by chain: a chain of one
// monomer repeats monomer 0 for its degree; a copolymer follows its sequence (monomer_orders)
// for the chain's degree. `degrees` gives each chain's degree.
std::vector<std::vector<std::size_t>> chain_orders(const ComponentConfig& c, const std::vector<std::uint64_t>& degrees);

// Refuses a copolymer component whose sequence is faulty (check_sequence): "Component '{name}': ".
void check_copolymer_sequence(const ComponentConfig& c);

// Refuses a copolymer component whose sequence is faulty (check_copolymer_sequence), whose `degree`
// disagrees with a sequence of fixed length, or that pairs such a sequence with a length
// distribution. The messages begin "Component '{name}': ".
void check_copolymer(const ComponentConfig& c);

}  // namespace zolt::assembly
