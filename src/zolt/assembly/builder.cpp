/*
 * Carries a recipe from named templates to a packed periodic system. make_templates() fills the
 * template map and completes polymer indices; build() then draws the chain degrees and monomer
 * orders once and hands the same draws to the mass, the volume check and the chains themselves, so
 * the cell is sized for exactly the chains it will hold. The monomers and molecules are prepared
 * next and go either to grid sites or to growth inside the cell, with GAFF2 typing last when it is
 * chosen. Seeded draws come from one generator, so the order of the steps is part of what a seed
 * reproduces.
 */
#include "zolt/assembly/builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <fmt/format.h>

#include "zolt/assembly/build_checks.hpp"
#include "zolt/assembly/cell_growth.hpp"
#include "zolt/assembly/gaff2_cell.hpp"
#include "zolt/assembly/placement.hpp"
#include "zolt/assembly/polymer_monomers.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/io/mol.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/model/molecular_volume.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/path.hpp"
#include "zolt/util/random.hpp"
#include "zolt/util/text.hpp"

namespace zolt::assembly {
namespace {

// Returns null for a missing name, which some callers skip and others turn into an error. The
// pointer refers into the map and stays valid while that entry is kept, even if other templates
// are added.
const MoleculeTemplate* find_template(const std::map<std::string, MoleculeTemplate>& templates,
                                      const std::string& name) {
    const auto it = templates.find(name);
    return it == templates.end() ? nullptr : &it->second;
}

// The degree of every chain of each component, in component order: drawn from a polymer's length
// distribution (one line reports the realised lengths), else `degree` for each of its chains;
// empty for molecules and ions.
std::vector<std::vector<std::uint64_t>> chain_degrees(const Recipe& recipe) {
    // One slot per component, molecules included, so that degrees[i] belongs to
    // recipe.components[i] without a separate index table.
    std::vector<std::vector<std::uint64_t>> degrees(recipe.components.size());
    for (std::size_t i = 0; i < recipe.components.size(); ++i) {
        const ComponentConfig& c = recipe.components[i];
        if (c.role != ComponentRole::Polymer || !c.polymer_params) continue;
        const construct::PolymerParams& p = *c.polymer_params;
        if (!p.lengths) {
            // Three chains of degree 20 give {20, 20, 20}; nothing is drawn here, so a fixed
            // length takes no random numbers.
            degrees[i].assign(p.n_chains, p.degree);
            continue;
        }
        degrees[i] = construct::sample_chain_degrees(*p.lengths, p.n_chains);
    }
    return degrees;
}

// The monomer orders of every polymer component's chains, in component order (empty for
// molecules and ions); one line reports the realised composition of a random copolymer.
std::vector<std::vector<std::vector<std::size_t>>> all_chain_orders(const Recipe& recipe,
                                                                   const std::vector<std::vector<std::uint64_t>>& degrees) {
    std::vector<std::vector<std::vector<std::size_t>>> orders(recipe.components.size());
    for (std::size_t i = 0; i < recipe.components.size(); ++i) {
        const ComponentConfig& c = recipe.components[i];
        if (c.role != ComponentRole::Polymer || !c.polymer_params) continue;
        // One monomer order per entry of degrees[i], so chain k of the component keeps the same
        // position in both tables.
        orders[i] = chain_orders(c, degrees[i]);
        const auto& sequence = c.polymer_params->sequence;
        if (sequence && sequence->form == construct::SequenceForm::Random) {
            util::say("Composition of {} (random): {}\n", c.name, construct::composition_text(*sequence, orders[i]));
        }
    }
    return orders;
}

// `measure` of every chain of a polymer component, in chain order: the chain's atoms and bonds
// are laid out once per distinct monomer order (positions are not needed).
template <typename Measure>
std::vector<double> per_chain(const std::vector<construct::ChainMonomer>& monomers,
                              const std::vector<std::vector<std::size_t>>& orders, Measure measure) {
    // Keyed by the whole order and not by its length: a hundred chains of one homopolymer degree
    // cost a single layout, while A-B and B-A are measured separately.
    std::map<std::vector<std::size_t>, double> of_order;
    std::vector<double> out;
    out.reserve(orders.size());
    for (const auto& order : orders) {
        auto it = of_order.find(order);
        // The laid-out chain is a temporary that dies with this statement; only its number is
        // kept, so memory doesn't grow with the atoms of all chains together.
        if (it == of_order.end()) it = of_order.emplace(order, measure(construct::lay_out_sequence(monomers, order).chain)).first;
        out.push_back(it->second);
    }
    return out;
}

// The 0.0 sets the type of the running sum: an integer 0 would cut off the fraction at every
// addition. An empty list sums to 0.
double sum_of(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// Prints the realised lengths of a polydisperse component: degrees and the mass averages of its
// chains, and a warning when they miss the distribution asked for (length_mismatch).
void report_lengths(const ComponentConfig& c, const std::vector<std::uint64_t>& degrees,
                    const std::vector<construct::ChainMonomer>& monomers, const std::vector<std::vector<std::size_t>>& orders) {
    // The averages get one mass per chain, repeated orders included, because the number of chains
    // of each length weighs in Mn and Mw.
    const construct::MassAverages m = construct::mass_averages(per_chain(monomers, orders, template_mass));
    // Dereferencing both iterators needs at least one chain; build() has already refused a polymer
    // that asks for none.
    const auto [shortest, longest] = std::minmax_element(degrees.begin(), degrees.end());
    util::say("Chain lengths of {}: {} chain(s) of {} to {} monomers; Mn = {:.1f} g/mol, Mw = {:.1f} g/mol, "
              "dispersity {:.3f}\n",
              c.name, degrees.size(), *shortest, *longest, m.mn, m.mw, m.dispersity);
    if (const auto mismatch = construct::length_mismatch(*c.polymer_params->lengths, degrees)) {
        util::say("Warning: chains of {}: {}\n", c.name, *mismatch);
    }
}

// Edge lengths from the recipe: the given shape, a cube at the target density (written back
// into the recipe), or the default cube. `orders` holds each component's chain orders.
Eigen::Vector3d cell_edges(Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates,
                           const std::vector<std::vector<std::vector<std::size_t>>>& orders) {
    // A given shape wins over a target density, which then has no part in sizing the cell.
    if (recipe.system.cell_shape) {
        const auto& s = *recipe.system.cell_shape;
        return {s[0], s[1], s[2]};
    }
    // Written as a negation so that NaN, for which every comparison is false, takes the default
    // cube along with 0.
    if (!(recipe.system.density > 0.0)) return Eigen::Vector3d::Constant(kDefaultCellEdge);
    double mass = 0.0;
    for (std::size_t i = 0; i < recipe.components.size(); ++i) {
        const ComponentConfig& c = recipe.components[i];
        if (c.role == ComponentRole::Polymer) {
            if (!c.polymer_params) throw Error(fmt::format("No polymer params for {}", c.name));
            util::say("Weighing one chain of {}...\n", c.name);
            // Weighs the drawn chains, not the mean degree times the chain count, so a draw that
            // came out long gets a larger cell at the same density.
            mass += sum_of(per_chain(chain_monomers(c, templates), orders[i], template_mass));
        } else {
            const MoleculeTemplate* t = find_template(templates, c.name);
            if (t == nullptr) throw Error(fmt::format("No template for {}", c.name));
            mass += static_cast<double>(c.count.value_or(1)) * template_mass(*t);
        }
    }
    // Mass in amu over density in amu/Å³ gives the volume: 6022.14 amu at 1.0 g/cm³ is 6022.14 /
    // 0.602214 = 10000 Å³, an edge of about 21.54 Å.
    const double edge = std::cbrt(mass / (recipe.system.density * kDensityToAmuPerCubicAngstrom));
    // build() passes its working copy, so the edges reach the stored recipe only on success. A
    // later build of that recipe finds a shape here and takes the first branch.
    recipe.system.cell_shape = std::array<double, 3>{edge, edge, edge};
    return Eigen::Vector3d::Constant(edge);
}

// Refuses a cell smaller than the van der Waals volume of the molecules it is to hold, and a
// region smaller than that of the molecules confined to it (or a sphere wider than the cell): no
// packing could fit them, however long it tried.
void check_molecular_volume(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates,
                            const std::vector<std::vector<std::vector<std::size_t>>>& orders, const Eigen::Vector3d& edges) {
    // A component that is skipped below keeps 0 and adds nothing to the sums; build() raises the
    // error for a missing template or missing polymer parameters.
    std::vector<double> needed(recipe.components.size(), 0.0);
    for (std::size_t i = 0; i < recipe.components.size(); ++i) {
        const ComponentConfig& c = recipe.components[i];
        if (c.role == ComponentRole::Polymer) {
            if (c.polymer_params) needed[i] = sum_of(per_chain(chain_monomers(c, templates), orders[i], van_der_waals_volume));
            continue;
        }
        const MoleculeTemplate* t = find_template(templates, c.name);
        if (t == nullptr) continue;
        needed[i] = static_cast<double>(c.count.value_or(1)) * van_der_waals_volume(*t);
    }
    // Compares bare volumes without any packing fraction, so passing means only that a packing
    // isn't ruled out. A 20 Å cube holds 8000 Å³, and molecules needing exactly 8000 still pass.
    const double available = edges.prod();
    if (sum_of(needed) > available) {
        throw Error(fmt::format("The molecules need {:.0f} A^3 of their own (van der Waals volume) but the cell holds "
                                "{:.0f} A^3: no packing can fit them; lower the density or the counts",
                                sum_of(needed), available));
    }
    const Eigen::Matrix3d cell = edges.asDiagonal();
    for (std::size_t i = 0; i < recipe.components.size(); ++i) {
        const std::optional<Region>& region = recipe.components[i].region;
        if (!region) continue;
        // The region check doesn't know which component it serves, so its error is caught and
        // thrown again with the name in front.
        try {
            check_fits_cell(*region, cell);
        } catch (const Error& e) {
            throw Error(fmt::format("Component '{}': {}", recipe.components[i].name, e.what()));
        }
        // Components sharing a region are checked together, at the first of them.
        std::string names;
        double confined = 0.0;
        bool first = true;
        // Runs over all components, also those before i, so that names and the sum cover the whole
        // group whichever member is being looked at.
        for (std::size_t k = 0; k < recipe.components.size(); ++k) {
            if (recipe.components[k].region != region) continue;
            // An earlier component with an equal region has already reported for the group. If
            // components 0 and 2 share one, the volume is judged at i = 0, and at i = 2 the pass k
            // = 0 clears the flag.
            if (k < i) first = false;
            names += (names.empty() ? "" : ", ") + recipe.components[k].name;
            confined += needed[k];
        }
        const double holds = region_volume(*region, cell);
        if (first && confined > holds) {
            throw Error(fmt::format("The molecules of {} need {:.0f} A^3 of their own (van der Waals volume) but their "
                                    "region ({}) holds {:.0f} A^3: widen the region or lower the counts",
                                    names, confined, describe(*region), holds));
        }
    }
}

// Growth inside the cell needs room for one molecule (one monomer of a chain) in every direction.
void check_fits(const MoleculeTemplate& molecule, const std::string& name, const Eigen::Vector3d& edges) {
    // The largest distance between two atom centres, without radii and without R atoms. A single
    // atom has extent 0 and fits any cell with positive edges.
    double extent = 0.0;
    for (const Atom& a : molecule.atoms) {
        if (a.element == "R") continue;
        for (const Atom& b : molecule.atoms) {
            if (b.element != "R") extent = std::max(extent, (a.position - b.position).norm());
        }
    }
    const double shortest = edges.minCoeff();
    // An edge equal to the extent is refused too, and so is NaN: a molecule 12 Å across needs a
    // shortest edge above 12 Å.
    if (!(shortest > extent)) {
        throw Error(fmt::format("The cell ({:.2f} A across at its narrowest) is smaller than one molecule of {} "
                                "({:.2f} A across): lower the count or raise the cell size",
                                shortest, name, extent));
    }
}

// A recipe seed makes every random draw of a build repeatable: templates, chains, placement.
void seed_generator(const Recipe& recipe) {
    // Without a seed the generator is left in its current state, so repeated builds go on drawing
    // from where the last one stopped.
    if (recipe.system.seed) util::thread_rng().seed(*recipe.system.seed);
}

// Renders an index for the resolved-indices line, as Some(4) or None, so that an absent leaving
// atom can't be mistaken for index 0.
std::string optional_index(const std::optional<std::uint64_t>& v) {
    return v ? fmt::format("Some({})", *v) : std::string("None");
}

}  // namespace

// Serves whole molecules as well as laid-out chains, so the density that sizes a cell and the
// density later reported for a region rest on the same masses.
double template_mass(const MoleculeTemplate& molecule) {
    double mass = 0.0;
    for (const Atom& a : molecule.atoms) mass += atomic_mass_of(a.element);
    return mass;
}

// The extension is judged before the file is read, so an unsupported format is reported even when
// the file is missing.
void Builder::load_template_file(const std::string& name, const std::string& path) {
    const std::string ext = util::file_extension(path);
    if (ext != "mol" && ext != "sdf" && ext != "mol2") {
        throw Error(fmt::format("Unsupported template format: {}. Only .mol2 and .mol are supported.", ext));
    }
    const std::string text = util::read_text_file(path);
    // The right side is evaluated before the map entry is created, so a failed parse leaves an
    // older template in place and no empty one that make_templates() would take as present.
    templates[name] = ext == "mol2" ? io::parse_mol2(text, path) : io::parse_mol(text, path);
}

// Nothing is validated here; build() checks the bond indices before use. make_templates() skips
// names that exist, so a template inserted beforehand takes precedence over the recipe's own
// input.
void Builder::insert_template(const std::string& name, MoleculeTemplate molecule) {
    templates[name] = std::move(molecule);
}

void Builder::make_templates() {
    if (!recipe) return;
    // A faulty sequence (an unknown key) is refused before any template is made.
    for (const ComponentConfig& c : recipe->components) check_copolymer_sequence(c);
    // build() seeds again, so with a recipe seed its own draws start at the same point whether or
    // not this method ran just before.
    seed_generator(*recipe);
    for (const ComponentConfig& c : recipe->components) {
        if (c.polymer_params && c.polymer_params->sequence) {
            for (const auto& [key, smiles] : c.polymer_params->sequence->monomers) {
                const std::string name = monomer_template_name(c.name, key);
                // Existing templates are kept, which lets a second call after a failure continue
                // with those still missing.
                if (templates.count(name)) continue;
                util::say("Generating template from SMILES for {} monomer {}: {}\n", c.name, key, smiles);
                try {
                    templates[name] = construct::smiles_to_graph_template(smiles);
                } catch (const Error& e) {
                    throw Error(fmt::format("Failed to parse SMILES for {} monomer {}: {}", c.name, key, e.what()));
                }
            }
            // A copolymer has templates only under its monomers' names, so the lookup by component
            // name below doesn't apply to it.
            continue;
        }
        if (templates.count(c.name)) continue;
        // A structure file goes before SMILES when both are given. A component with neither gets
        // no template here and no error; build() refuses it if none was inserted.
        if (c.input.file) {
            const std::string path = util::beside(recipe->source_path, *c.input.file);
            util::say("Loading template for {}: {}\n", c.name, util::quoted(path));
            load_template_file(c.name, path);
        } else if (c.input.smiles) {
            util::say("Generating template from SMILES for {}: {}\n", c.name, *c.input.smiles);
            try {
                templates[c.name] = construct::smiles_to_graph_template(*c.input.smiles);
            } catch (const Error& e) {
                throw Error(fmt::format("Failed to parse SMILES for {}: {}", c.name, e.what()));
            }
        }
    }
    // A second pass, because the indices are worked out from finished templates. It takes the
    // components by non-const reference since the completed indices are stored in the recipe
    // itself.
    for (ComponentConfig& c : recipe->components) {
        if (c.role != ComponentRole::Polymer || c.input.file || !c.input.smiles || !c.polymer_params ||
            c.polymer_params->sequence) {
            continue;
        }
        const MoleculeTemplate* monomer = find_template(templates, c.name);
        if (monomer == nullptr) continue;
        std::optional<construct::PolymerIndices> r;
        try {
            r = construct::complete_polymer_indices(*monomer, *c.polymer_params);
        } catch (const Error& e) {
            throw Error(fmt::format("Failed to resolve polymer indices for {}: {}", c.name, e.what()));
        }
        if (r) {
            util::say("  Resolved polymer indices for {}: head={}, tail={}, h_leaving={}, t_leaving={}\n", c.name,
                      r->head, r->tail, optional_index(r->head_leaving), optional_index(r->tail_leaving));
        }
    }
}

void Builder::build() {
    if (!recipe) throw Error("No recipe");
    // Runs on the stored recipe before the generator is seeded or anything is drawn, so a refused
    // recipe changes no state.
    check_build_inputs(*recipe, templates);
    Recipe working = *recipe;  // the computed cell shape is kept only when the build succeeds
    // Must come before chain_degrees(), which can make the first draw. A draw added or moved after
    // this point shifts the ones that follow and changes what an existing seed produces.
    seed_generator(working);
    const bool grow = working.system.packing.value_or(Packing::Grid) == Packing::Grow;
    const std::vector<std::vector<std::uint64_t>> degrees = chain_degrees(working);
    check_build_size(working, templates, &degrees);  // drawn chains may be longer than their mean
    const std::vector<std::vector<std::vector<std::size_t>>> orders = all_chain_orders(working, degrees);
    for (std::size_t i = 0; i < working.components.size(); ++i) {
        const ComponentConfig& c = working.components[i];
        if (c.role == ComponentRole::Polymer && c.polymer_params && c.polymer_params->lengths) {
            report_lengths(c, degrees[i], chain_monomers(c, templates), orders[i]);
        }
    }
    // Sizing comes before the volume check and before any template is prepared, so a hopeless cell
    // is refused ahead of the expensive steps.
    const Eigen::Vector3d edges = cell_edges(working, templates, orders);
    check_molecular_volume(working, templates, orders, edges);

    std::vector<MoleculeToPlace> molecules;
    std::vector<ComponentToGrow> to_grow;
    const bool gaff2 = working.system.force_field.value_or(ForceFieldChoice::Uff) == ForceFieldChoice::Gaff2;
    std::map<std::string, std::vector<construct::ChainMonomer>> gaff2_monomers;  // prepared, for the GAFF2 oligomers
    std::vector<MoleculeTemplate> gaff2_templates;  // prepared molecules, whole, for GAFF2 typing
    for (std::size_t i = 0; i < working.components.size(); ++i) {
        const ComponentConfig& c = working.components[i];
        if (c.role == ComponentRole::Polymer) {
            if (!c.polymer_params) throw Error("No params");
            std::vector<construct::ChainMonomer> monomers = chain_monomers(c, templates);
            const bool copolymer = c.polymer_params->sequence.has_value();
            for (construct::ChainMonomer& m : monomers) {
                check_bond_indices(m.molecule.bonds, m.molecule.atoms.size());  // inserted templates come straight from callers
                if (copolymer) util::say("Optimizing template for {} monomer {}...\n", c.name, m.res_name);
                else util::say("Optimizing template for {}...\n", c.name);
                construct::prepare_template(m.molecule);
                if (grow) check_fits(m.molecule, c.name, edges);
            }
            // Copied after preparation and before the growth branch below moves the monomers away;
            // at a later point the copy would be empty.
            if (gaff2) gaff2_monomers[c.name] = monomers;
            if (grow) {
                to_grow.push_back({c.name, {}, c.polymer_params, c.polymer_params->n_chains,
                                   c.region.value_or(Region{}),
                                   std::move(monomers), orders[i]});
                continue;
            }
            // One chain per distinct monomer order, shared by the chains that follow it.
            std::map<std::vector<std::size_t>, MoleculeTemplate> chains;
            // Collects the distinct orders first so that their number can be announced before the
            // work starts. Orders AB, AB and BA make two keys: two chains are generated and three
            // are placed.
            for (const auto& order : orders[i]) chains.try_emplace(order);
            if (copolymer) {
                util::say("Growing {} chain(s) of {} ({} distinct sequence(s))...\n", orders[i].size(), c.name, chains.size());
            } else if (chains.size() == 1) {
                // With a single distinct order all chains have one length, so the first order's
                // size is the degree of each.
                util::say("Growing {} chain(s) of {} x {}...\n", orders[i].size(), orders[i].front().size(), c.name);
            } else {
                util::say("Growing {} chain(s) of {} of varying length...\n", orders[i].size(), c.name);
            }
            for (auto& [order, chain] : chains) chain = construct::generate_sequence(monomers, order);
            for (const auto& order : orders[i]) molecules.push_back({chains.at(order), c.name, copolymer});
            continue;
        }
        const MoleculeTemplate* t = find_template(templates, c.name);
        if (t == nullptr) throw Error("No template");
        check_bond_indices(t->bonds, t->atoms.size());  // inserted templates come straight from callers
        util::say("Optimizing template for {}...\n", c.name);
        // Works on a copy, so the stored template stays unprepared and another build starts from
        // the same input.
        MoleculeTemplate prepared = *t;
        construct::prepare_template(prepared);
        // Has to precede the growth branch, which moves the prepared molecule into its entry.
        if (gaff2) gaff2_templates.push_back(prepared);
        if (grow) {
            check_fits(prepared, c.name, edges);
            // Growth takes one entry with a count and copies the molecule itself; the grid branch
            // below adds one entry per copy instead.
            to_grow.push_back({c.name, std::move(prepared), std::nullopt, c.count.value_or(1),
                               c.region.value_or(Region{}), {}, {}});
        } else {
            for (std::uint64_t k = 0; k < c.count.value_or(1); ++k) molecules.push_back({prepared, c.name});
        }
    }

    // Filled as a local, so an error during placement or typing can't leave a half-packed system
    // in the member.
    System packed = System::with_cell(Eigen::Matrix3d(edges.asDiagonal()));
    if (grow) grow_into_cell(packed, to_grow);
    else place_molecules(packed, std::move(molecules), edges);
    if (gaff2) type_cell_in_gaff2(packed, working, gaff2_monomers, gaff2_templates);
    // The two members are replaced together after the last placing or typing step, so a failed
    // build keeps the old recipe along with the old system.
    system = std::move(packed);
    recipe = std::move(working);
}

}  // namespace zolt::assembly
