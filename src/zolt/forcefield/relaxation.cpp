/*
 * Converts molecules and periodic systems into a TypedSystem, relaxes that copy and writes the new
 * positions back. minimize first looks for non-bonded pairs under kPushOffTrigger and, if it finds
 * one, runs the push-off stage before the full optimizer; relax_template goes straight to the
 * optimizer. Atoms keep their order through the conversion, and the copy back by index depends on
 * it. The two presets at the end build their optimizers through relaxation_settings.
 */
#include "zolt/forcefield/relaxation.hpp"

#include <fmt/format.h>

#include "zolt/forcefield/aromatic_rings.hpp"
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/forcefield/push_off.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/log.hpp"

namespace zolt::forcefield {
namespace {

constexpr double kCallerMaxStep = 0.2;  // Å, every caller

template <typename Record>
void copy_positions_back(const TypedSystem& relaxed, Record& target) {
    for (std::size_t a = 0; a < target.atoms.size(); ++a) target.atoms[a].position = relaxed.atoms[a].position;
}

}  // namespace

UffOptimizer relaxation_settings(const RelaxRequest& request) {
    UffOptimizer o;
    o.max_iterations = request.steps;
    o.threshold = request.threshold;
    o.num_threads = request.num_threads;
    o.cutoff = request.cutoff;
    o.history_size = request.history_size;
    o.max_step = kCallerMaxStep;
    o.verbose = request.verbose;
    return o;
}

std::pair<std::vector<TypedAtom>, std::vector<TypedBond>> convert_to_uff_data(const std::vector<zolt::Atom>& atoms,
                                                                    const std::vector<zolt::Bond>& bonds) {
    // Must precede the casts below: a negative index cast to std::size_t would turn into a huge
    // one.
    check_bond_indices(bonds, atoms.size());
    std::pair<std::vector<TypedAtom>, std::vector<TypedBond>> out;
    out.first.reserve(atoms.size());
    for (const auto& a : atoms) {
        out.first.emplace_back(atomic_number_of(a.element), a.position);
        out.first.back().charge = a.charge;
    }
    out.second.reserve(bonds.size());
    for (const auto& b : bonds) {
        out.second.push_back({static_cast<std::size_t>(b.i), static_cast<std::size_t>(b.j), static_cast<float>(b.order)});
    }
    perceive_aromatic_bonds(out.first, out.second);
    return out;
}

TypedSystem as_uff_system(const MoleculeTemplate& molecule) {
    auto [atoms, bonds] = convert_to_uff_data(molecule.atoms, molecule.bonds);
    return TypedSystem(std::move(atoms), std::move(bonds), UnitCell::none());
}

TypedSystem as_uff_system(const zolt::System& system) {
    auto [atoms, bonds] = convert_to_uff_data(system.atoms, system.bonds);
    TypedSystem typed(std::move(atoms), std::move(bonds), UnitCell::new_triclinic(system.cell));
    // An empty name means the same as uff: typed.model stays as constructed. An unknown name
    // throws here, before any atom is moved.
    if (system.force_field == "gaff2") {
        typed.model = std::make_shared<const ForceFieldModel>(gaff2_model(system));
    } else if (!system.force_field.empty() && system.force_field != "uff") {
        throw Error(fmt::format("unknown force field '{}' (expected uff or gaff2)", system.force_field));
    }
    return typed;
}

RelaxOutcome minimize(zolt::System& system, const UffOptimizer& optimizer) {
    optimizer.check_settings();
    // Settings are checked even for an empty system, which then returns a default outcome.
    if (system.atoms.empty()) return {};
    TypedSystem relaxed = as_uff_system(system);
    // Atoms a few bonds apart are naturally close and would otherwise set off the push-off in an
    // ordinary molecule.
    const auto bonded = atoms_within_bonds(system, kBondedSeparation);
    const ContactSummary contacts = nonbonded_contacts(system, bonded, false, kPushOffTrigger, kPushOffTrigger);
    if (contacts.i) {
        const PushOff stage;
        util::logger().info("Closest non-bonded pair {:.3f} A (atoms {} and {}) is under {:.1f} A: pushing atoms apart "
                            "with a capped soft repulsion ({} stages of {} steps) before relaxing",
                            contacts.distance, *contacts.i + 1, *contacts.j + 1, kPushOffTrigger, stage.caps.size(),
                            stage.steps_per_stage);
        stage.run(relaxed, optimizer);
    }
    // Continues from the pushed-apart positions if the stage ran, as both work on relaxed. The new
    // positions reach system only in the copy below, so an exception from either stage skips it.
    const RelaxOutcome outcome = optimizer.optimize(relaxed);
    copy_positions_back(relaxed, system);
    return outcome;
}

RelaxOutcome minimize_and_unwrap(zolt::System& system, const UffOptimizer& optimizer) {
    const RelaxOutcome outcome = minimize(system, optimizer);
    // Runs whether or not the optimizer converged, as the outcome is only passed on.
    unwrap(system);
    return outcome;
}

void relax_template(MoleculeTemplate& molecule, const UffOptimizer& optimizer) {
    optimizer.check_settings();
    TypedSystem relaxed = as_uff_system(molecule);
    // The molecule has no cell, so no periodic images act on it. The outcome is dropped, and the
    // positions are taken over even if the threshold was not reached.
    optimizer.optimize(relaxed);
    copy_positions_back(relaxed, molecule);
}

UffOptimizer build_command_relaxation() {
    // The threshold is ten times looser than in template_relaxation, with twice the steps allowed;
    // relaxation_settings adds max_step.
    return relaxation_settings(
        {.steps = 1000, .threshold = 1.0, .num_threads = 0, .cutoff = 6.0, .history_size = 10, .verbose = false});
}

UffOptimizer template_relaxation() {
    return relaxation_settings(
        {.steps = 500, .threshold = 0.1, .num_threads = 0, .cutoff = 6.0, .history_size = 10, .verbose = false});
}

}  // namespace zolt::forcefield
