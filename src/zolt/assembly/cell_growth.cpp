/*
 * Fills a periodic cell without a grid: all chains grow together in one run, then the other
 * molecules are inserted into the space left, largest first. Both stages share one occupancy of
 * the cell, so the insertions see the finished chains. Molecule numbers are fixed beforehand from
 * the component order, and each result is stored under its number, which frees the placing order
 * from the output order. The finished molecules are then appended to the system in number order,
 * and closing lines report regions and contacts.
 */
#include "zolt/assembly/cell_growth.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

#include <Eigen/LU>
#include <fmt/format.h>

#include "zolt/assembly/builder.hpp"
#include "zolt/assembly/chain_walk.hpp"
#include "zolt/assembly/free_volume.hpp"
#include "zolt/assembly/placement.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/model/molecular_volume.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::assembly {
namespace {

using util::say;

constexpr std::uint64_t kProgressEvery = 10000;  // atoms
constexpr double kContactThreshold = 2.0;         // Å, heavy-atom pairs counted in the closing line
// Reaches past both thresholds (2.0 and 1.5 Å), so the closest pair is still named when none lies
// under its threshold; only beyond 4.0 Å does the report say there is none.
constexpr double kContactSearch = 4.0;            // Å
constexpr double kAllAtomThreshold = 1.5;         // Å, pairs of all atoms counted in the closing line
constexpr std::size_t kAllAtomSeparation = 2;     // bonds: 1-2 and 1-3 pairs are no contacts

// Progress lines every kProgressEvery atoms.
class GrowthProgress {
public:
    // `atoms` more atoms are in place.
    void add(std::size_t atoms, std::size_t chains, std::size_t total_chains, double closest) {
        // Turns an increment into a total so that both stages share one counter: chain growth
        // reports totals, insertion adds molecule by molecule.
        report(atoms_ + atoms, chains, total_chains, closest);
    }
    // `atoms` atoms are in place in all.
    void report(std::size_t atoms, std::size_t chains, std::size_t total_chains, double closest) {
        // Stored even when no line is due, because the closing line of the chain stage reads the
        // total through atoms().
        atoms_ = atoms;
        if (atoms_ - last_ < kProgressEvery) return;
        // The next line is measured from the count just printed, not from a round number: after a
        // line at 10040 atoms the next comes at 20040 or later.
        last_ = atoms_;
        say("... {} atoms placed ({} of {} chains grown, closest heavy contact {:.2f} A)\n", atoms_, chains, total_chains,
            closest);
    }
    std::uint64_t atoms() const { return atoms_; }

private:
    std::uint64_t atoms_ = 0, last_ = 0;
};

// One line per region: the components confined to it, their mass density in it and their own
// (van der Waals) volume against its volume.
void report_regions(const System& system, const std::vector<ComponentToGrow>& components,
                    const std::vector<MoleculeTemplate>& placed, const std::vector<std::uint64_t>& first_number) {
    std::vector<bool> done(components.size(), false);
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (done[c] || whole_cell(components[c].region) || components[c].count == 0) continue;
        const Region& region = components[c].region;
        std::string names;
        std::uint64_t chains = 0, molecules = 0;
        double mass = 0.0, own = 0.0;
        // Starting at c is enough: an earlier component with this region and a nonzero count would
        // have marked c as done.
        for (std::size_t d = c; d < components.size(); ++d) {
            if (components[d].region != region || components[d].count == 0) continue;
            done[d] = true;
            names += (names.empty() ? "" : ", ") + components[d].name;
            (components[d].polymer ? chains : molecules) += components[d].count;
            for (std::uint64_t k = 0; k < components[d].count; ++k) {
                // Molecule numbers start at 1 and `placed` at 0: a component whose first number is
                // 6 begins at placed[5].
                const MoleculeTemplate& m = placed[first_number[d] - 1 + k];
                mass += template_mass(m);
                own += van_der_waals_volume(m);
            }
        }
        const double volume = region_volume(region, system.cell);
        // Builds "4 chain(s) and 20 molecule(s)", or just one of the two parts when the other
        // count is zero.
        std::string counts = chains > 0 ? fmt::format("{} chain(s)", chains) : "";
        if (molecules > 0) counts += fmt::format("{}{} molecule(s)", counts.empty() ? "" : " and ", molecules);
        say("Region of {} ({}): {}, {:.3f} g/cm^3, their own volume {:.0f}% of its {:.0f} A^3\n", names,
            describe(region), counts, mass / (volume * kDensityToAmuPerCubicAngstrom), 100.0 * own / volume, volume);
    }
}

// The closing lines: the closest heavy-atom pair beyond 1-4 and the closest pair of all atoms
// beyond 1-3, each with the pairs closer than its threshold.
void report_contacts(const System& system) {
    const ContactSummary heavy = nonbonded_contacts(system, true, kContactThreshold, kContactSearch);
    // An unset index means no pair was found within the search distance. Indices count from 0 and
    // are printed from 1.
    if (heavy.i) {
        say("Closest non-bonded heavy-atom pair: {:.3f} A (atoms {} and {}); pairs under {:.1f} A: {}\n",
            heavy.distance, *heavy.i + 1, *heavy.j + 1, kContactThreshold, heavy.below);
    } else {
        say("Closest non-bonded heavy-atom pair: none within {:.1f} A; pairs under {:.1f} A: 0\n", kContactSearch,
            kContactThreshold);
    }
    // Leaves out only pairs up to two bonds apart, so 1-4 pairs count here although the heavy-atom
    // line excludes them.
    const ContactSummary all = nonbonded_contacts(system, atoms_within_bonds(system, kAllAtomSeparation), false,
                                                  kAllAtomThreshold, kContactSearch);
    if (all.i) {
        say("Closest pair of all atoms beyond 1-3: {:.3f} A (atoms {} {} and {} {}); pairs under {:.1f} A: {}\n",
            all.distance, system.atoms[*all.i].element, *all.i + 1, system.atoms[*all.j].element, *all.j + 1,
            kAllAtomThreshold, all.below);
    } else {
        say("Closest pair of all atoms beyond 1-3: none within {:.1f} A; pairs under {:.1f} A: 0\n", kContactSearch,
            kAllAtomThreshold);
    }
}

}  // namespace

void grow_into_cell(System& system, const std::vector<ComponentToGrow>& components) {
    // Molecule numbers run over the components in order; chains are grown first.
    std::vector<std::uint64_t> first_number;
    std::uint64_t total = 0, total_chains = 0;
    for (const ComponentToGrow& c : components) {
        // Taken before the count is added: components of 5 and 3 molecules start at numbers 1 and
        // 6. A component with count 0 shares its number with the next one, which does no harm as
        // it places nothing.
        first_number.push_back(total + 1);
        total += c.count;
        if (c.polymer) total_chains += c.count;
    }
    std::vector<MoleculeTemplate> placed(total);

    // The occupancy and the growth are freed as soon as they have done their work.
    auto occupancy = std::make_unique<CellOccupancy>(system.cell);
    WalkStats stats;
    GrowthProgress progress;
    const auto started = std::chrono::steady_clock::now();

    // Recipes and layouts stay in place while the chains grow (the growth refers to them).
    std::deque<ChainBlueprint> recipes;
    std::deque<construct::ChainLayout> layouts;
    std::vector<std::uint64_t> chain_numbers;
    auto growth = std::make_unique<ChainWalks>(*occupancy, stats);
    for (std::size_t c = 0; c < components.size(); ++c) {
        const ComponentToGrow& component = components[c];
        if (!component.polymer || component.count == 0) continue;
        std::vector<const ChainBlueprint*> blueprints;
        for (const construct::ChainMonomer& m : component.monomers) {
            // The address of a deque element stays valid while more are appended; in a vector,
            // later monomers could move it and leave the pointer dangling.
            blueprints.push_back(&recipes.emplace_back(ChainBlueprint::from(m.molecule, m.params)));
        }
        // Charges depend on the bonds alone, which every chain of one monomer order shares.
        std::map<std::vector<std::size_t>, std::vector<double>> charges_of;
        for (std::uint64_t k = 0; k < component.count; ++k) {
            const std::vector<std::size_t>& order = component.orders[k];
            construct::ChainLayout& layout = layouts.emplace_back(construct::lay_out_sequence(component.monomers, order));
            std::vector<double>& charges = charges_of[order];
            // The lookup above creates an empty list for a new order, and empty means not yet
            // computed. Fifty chains of one order cost one charge calculation and fifty copies.
            if (charges.empty()) {
                charges::assign_partial_charges(layout.chain);
                for (const Atom& a : layout.chain.atoms) charges.push_back(a.charge);
            }
            for (std::size_t a = 0; a < charges.size(); ++a) layout.chain.atoms[a].charge = charges[a];
            // Appended in step with `layouts` and add_chain(), so one index k finds a chain's
            // number, layout and grown positions.
            chain_numbers.push_back(first_number[c] + k);
            growth->add_chain(blueprints, layout, chain_numbers.back(), component.name, component.region);
        }
    }
    if (total_chains > 0) {
        say("Growing {} chain(s) inside the cell...\n", total_chains);
        // The callback receives chains first and atoms second, the reverse of report(). Its atom
        // count is a total, hence report() and not add().
        growth->run([&](std::size_t chains, std::size_t atoms) {
            progress.report(atoms, chains, total_chains, stats.closest_heavy);
        });
        for (std::size_t k = 0; k < chain_numbers.size(); ++k) {
            construct::ChainLayout& layout = layouts[k];
            const auto& positions = growth->positions(k);
            for (std::size_t a = 0; a < positions.size(); ++a) layout.chain.atoms[a].position = positions[a];
            // The layout is moved out only after its grown positions have been written into it;
            // its slot follows from the molecule number.
            placed[chain_numbers[k] - 1] = std::move(layout.chain);
        }
        say("Grew {} chain(s) ({} atoms) with {} back-off(s) and {} restart(s).\n", total_chains, progress.atoms(),
            stats.back_offs, stats.restarts);
        if (stats.loosened > 0) {
            say("Warning: some chains found room only with closer contacts than usual; relax the cell (--relax) to "
                "push them apart.\n");
        }
    }
    // Growth refers to the layouts and the occupancy, so it's destroyed before either of them. The
    // occupancy lives on because the insertions below need it.
    growth.reset();
    layouts.clear();
    const std::uint64_t small = total - total_chains;
    if (small > 0) say("Inserting {} molecule(s) into the free volume...\n", small);
    // The largest molecules go first, while the free volume still has room for them; the
    // molecules keep their numbers in component order.
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (!components[c].polymer) order.push_back(c);
    }
    // Sorts indices and leaves `components` alone, so first_number still matches. Being stable, it
    // keeps molecules of equal atom count in recipe order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return components[a].molecule.atoms.size() > components[b].molecule.atoms.size();
    });
    std::uint64_t forced = 0;
    for (const std::size_t c : order) {
        const ComponentToGrow& component = components[c];
        for (std::uint64_t k = 0; k < component.count; ++k) {
            // Checked once per molecule, so a long insertion can be interrupted between two
            // placements.
            util::check_interrupt();
            const std::uint64_t number = first_number[c] + k;
            MoleculeTemplate molecule = component.molecule;
            const Insertion insertion = insert_molecule(*occupancy, molecule, number, stats.closest_heavy, component.region);
            // A position count that differs from the atom count signals that no trial stayed
            // inside the region. Nothing has been added to `system` yet at this point.
            if (insertion.positions.size() != molecule.atoms.size()) {
                throw Error(fmt::format("Could not fit molecule {} ({}) inside its region ({}): no trial kept every "
                                        "atom inside; widen the region",
                                        number, component.name, describe(component.region)));
            }
            forced += insertion.forced;
            // The copy keeps the template's elements, bonds and charges; only its coordinates are
            // replaced by those of the accepted trial.
            for (std::size_t a = 0; a < insertion.positions.size(); ++a) molecule.atoms[a].position = insertion.positions[a];
            progress.add(insertion.positions.size(), total_chains, total_chains, stats.closest_heavy);
            placed[number - 1] = std::move(molecule);
        }
    }
    occupancy.reset();
    // Must run before the loop that empties `placed`, since masses and volumes are summed from the
    // molecules there.
    report_regions(system, components, placed, first_number);
    if (forced > 0) {
        say("Warning: {} molecule(s) found no free place and went in at their least crowded trial; relax the cell "
            "(--relax) to push them apart.\n",
            forced);
    }

    // Each molecule leaves `placed` as it enters the system, so the atoms are held about once.
    std::uint64_t counter = system.atoms.size();
    std::size_t atoms = 0, bonds = 0;
    for (const MoleculeTemplate& m : placed) {
        atoms += m.atoms.size();
        bonds += m.bonds.size();
    }
    // Reserving the exact totals avoids reallocations, which would briefly hold the old and the
    // new arrays side by side.
    system.atoms.reserve(system.atoms.size() + atoms);
    system.bonds.reserve(system.bonds.size() + bonds);
    std::uint64_t number = 0;
    for (std::size_t c = 0; c < components.size(); ++c) {
        for (std::uint64_t k = 0; k < components[c].count; ++k) {
            const bool copolymer = components[c].polymer && components[c].polymer->sequence;
            // Identity rotation and zero vectors, because growth and insertion have already
            // written each atom's final position.
            add_to_system(system, placed[number], components[c].name, number + 1, util::Quaternion::identity(),
                          Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), counter, copolymer);
            placed[number] = MoleculeTemplate{};
            ++number;
        }
    }
    // Covers growth, insertion, the region report and the transfer into the system, but not the
    // contact search that follows.
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    say("Finished growth (Total {} atoms, {:.2f} s).\n", counter, elapsed);
    report_contacts(system);
}

}  // namespace zolt::assembly
