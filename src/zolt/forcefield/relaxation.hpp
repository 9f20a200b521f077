#pragma once
// Relaxation of the builder's records: conversion to the force-field model, minimisation and
// the settings each caller uses.
#include <cstddef>
#include <utility>
#include <vector>

#include "zolt/forcefield/typed_system.hpp"
#include "zolt/forcefield/uff_optimizer.hpp"
#include "zolt/model/atom.hpp"
#include "zolt/model/system.hpp"

namespace zolt::forcefield {

// One force-field atom per builder atom (atomic number from the element symbol, position,
// charge) and one force-field bond per builder bond (order narrowed to 32 bits), in order.
// Aromatic rings in Kekulé form get order 1.5 (perceive_aromatic_bonds); the builder's bonds
// keep the orders they were read with.
// Throws zolt::Error when a bond names an atom index beyond the atoms.
std::pair<std::vector<TypedAtom>, std::vector<TypedBond>> convert_to_uff_data(const std::vector<zolt::Atom>& atoms,
                                                                    const std::vector<zolt::Bond>& bonds);

// The template's atoms and bonds in open space, typed.
TypedSystem as_uff_system(const MoleculeTemplate& molecule);
// The builder system's atoms and bonds in its periodic cell (columns a, b, c), typed; a system
// in GAFF2 carries its GAFF2 model, which its evaluations then compute.
TypedSystem as_uff_system(const zolt::System& system);

// The choices a caller makes for a relaxation.
struct RelaxRequest {
    std::size_t steps;
    double threshold;         // kcal/mol/Å
    std::size_t num_threads;  // 0: the pool's
    double cutoff;            // Å
    std::size_t history_size;
    bool verbose;             // print the report table
};

// Minimiser settings for a request, with the 0.2 Å step limit every caller uses.
UffOptimizer relaxation_settings(const RelaxRequest& request);

// Relaxes a builder system in place with FIRE; only the positions change and they come back
// wrapped into the cell. A system whose closest non-bonded pair (atoms more than three bonds
// apart) is shorter than kPushOffTrigger is first pushed apart (see PushOff), which one log line
// announces. Throws zolt::Error for history_size 0 or a cutoff that is not positive, before
// anything is done. Whatever a failure or an interruption (util/interrupt.hpp) leaves is partly
// moved: callers that keep the system run this on a copy.
RelaxOutcome minimize(zolt::System& system, const UffOptimizer& optimizer);

// minimize, then the bonded molecules unwrapped so that each comes back whole.
RelaxOutcome minimize_and_unwrap(zolt::System& system, const UffOptimizer& optimizer);

// Relaxes a template in open space with the given settings and copies the positions back.
void relax_template(MoleculeTemplate& molecule, const UffOptimizer& optimizer);

// Settings of the callers that relax on their own: the build command's whole-cell relaxation,
// and template preparation (SMILES templates, polymer chains, builder components), which assigns
// Gasteiger charges before relaxing.
UffOptimizer build_command_relaxation();
UffOptimizer template_relaxation();

}  // namespace zolt::forcefield
