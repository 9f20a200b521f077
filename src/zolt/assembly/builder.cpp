#include "zolt/assembly/builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "zolt/assembly/build_checks.hpp"
#include "zolt/assembly/cell_growth.hpp"
#include "zolt/assembly/placement.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/io/mol.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/path.hpp"
#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

const MoleculeTemplate* find_template(const std::map<std::string, MoleculeTemplate>& templates,
                                      const std::string& name) {
    const auto it = templates.find(name);
    return it == templates.end() ? nullptr : &it->second;
}

// Edge lengths from the recipe: the given shape, a cube at the target density (written back
// into the recipe), or the default cube.
Eigen::Vector3d cell_edges(Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    if (recipe.system.cell_shape) {
        const auto& s = *recipe.system.cell_shape;
        return {s[0], s[1], s[2]};
    }
    if (!(recipe.system.density > 0.0)) return Eigen::Vector3d::Constant(kDefaultCellEdge);
    double mass = 0.0;
    for (const ComponentConfig& c : recipe.components) {
        const MoleculeTemplate* t = find_template(templates, c.name);
        if (t == nullptr) throw Error(fmt::format("No template for {}", c.name));
        if (c.role == ComponentRole::Polymer) {
            if (!c.polymer_params) throw Error(fmt::format("No polymer params for {}", c.name));
            util::say("Weighing one chain of {}...\n", c.name);
            // The mass needs the chain's atoms only, not their positions.
            const MoleculeTemplate chain = construct::lay_out_chain(*t, *c.polymer_params).chain;
            mass += static_cast<double>(c.polymer_params->n_chains) * template_mass(chain);
        } else {
            mass += static_cast<double>(c.count.value_or(1)) * template_mass(*t);
        }
    }
    const double edge = std::cbrt(mass / (recipe.system.density * kDensityToAmuPerCubicAngstrom));
    recipe.system.cell_shape = std::array<double, 3>{edge, edge, edge};
    return Eigen::Vector3d::Constant(edge);
}

// Growth inside the cell needs room for one molecule (one monomer of a chain) in every direction.
void check_fits(const MoleculeTemplate& molecule, const std::string& name, const Eigen::Vector3d& edges) {
    double extent = 0.0;
    for (const Atom& a : molecule.atoms) {
        if (a.element == "R") continue;
        for (const Atom& b : molecule.atoms) {
            if (b.element != "R") extent = std::max(extent, (a.position - b.position).norm());
        }
    }
    const double shortest = edges.minCoeff();
    if (!(shortest > extent)) {
        throw Error(fmt::format("The cell ({:.2f} A across at its narrowest) is smaller than one molecule of {} "
                                "({:.2f} A across): lower the count or raise the cell size",
                                shortest, name, extent));
    }
}

}  // namespace

double template_mass(const MoleculeTemplate& molecule) {
    double mass = 0.0;
    for (const Atom& a : molecule.atoms) mass += atomic_mass_of(a.element);
    return mass;
}

void Builder::load_template_file(const std::string& name, const std::string& path) {
    const std::string ext = util::file_extension(path);
    if (ext != "mol" && ext != "sdf" && ext != "mol2") {
        throw Error(fmt::format("Unsupported template format: {}. Only .mol2 and .mol are supported.", ext));
    }
    const std::string text = util::read_text_file(path);
    templates[name] = ext == "mol2" ? io::parse_mol2(text) : io::parse_mol(text);
}

void Builder::insert_template(const std::string& name, MoleculeTemplate molecule) {
    templates[name] = std::move(molecule);
}

void Builder::make_smiles_templates() {
    if (!recipe) return;
    // Templates start from random coordinates: a seeded build seeds them too.
    if (recipe->system.seed) util::thread_rng().seed(*recipe->system.seed);
    for (const ComponentConfig& c : recipe->components) {
        if (!c.input.smiles || templates.count(c.name)) continue;
        MoleculeTemplate t;
        try {
            t = construct::parse_smiles(*c.input.smiles);
        } catch (const Error& e) {
            throw Error(fmt::format("Failed to parse SMILES for {}: {}", c.name, e.what()));
        }
        charges::assign_partial_charges(t);
        templates[c.name] = std::move(t);
    }
    for (ComponentConfig& c : recipe->components) {
        if (c.role != ComponentRole::Polymer || !c.input.smiles || !c.polymer_params) continue;
        const auto it = templates.find(c.name);
        if (it == templates.end()) continue;
        auto& p = *c.polymer_params;
        construct::PolymerIndices r;
        try {
            r = construct::resolve_polymer_indices(it->second, p.head_index, p.tail_index);
        } catch (const Error& e) {
            throw Error(fmt::format("Failed to resolve polymer indices for {}: {}", c.name, e.what()));
        }
        // Head and tail are replaced: given values count heavy atoms, resolved ones index atoms.
        p.head_index.reset();
        p.tail_index.reset();
        construct::fill_absent_indices(p, r);
    }
}

void Builder::build() {
    if (!recipe) throw Error("No recipe");
    check_build_inputs(*recipe, templates);
    Recipe working = *recipe;  // the computed cell shape is kept only when the build succeeds
    if (working.system.seed) util::thread_rng().seed(*working.system.seed);
    const bool grow = working.system.packing.value_or(Packing::Grid) == Packing::Grow;
    const Eigen::Vector3d edges = cell_edges(working, templates);

    std::vector<MoleculeToPlace> molecules;
    std::vector<ComponentToGrow> to_grow;
    for (const ComponentConfig& c : working.components) {
        const MoleculeTemplate* t = find_template(templates, c.name);
        if (t == nullptr) throw Error("No template");
        check_bond_indices(t->bonds, t->atoms.size());  // inserted templates come straight from callers
        util::say("Optimizing template for {}...\n", c.name);
        MoleculeTemplate prepared = *t;
        construct::prepare_template(prepared);
        if (c.role == ComponentRole::Polymer && !c.polymer_params) throw Error("No params");
        if (grow) {
            check_fits(prepared, c.name, edges);
            to_grow.push_back({c.name, std::move(prepared), c.polymer_params,
                               c.role == ComponentRole::Polymer ? c.polymer_params->n_chains : c.count.value_or(1)});
        } else if (c.role == ComponentRole::Polymer) {
            util::say("Growing {} chain(s) of {} x {}...\n", c.polymer_params->n_chains, c.polymer_params->degree,
                      c.name);
            const MoleculeTemplate chain = construct::generate_chain(prepared, *c.polymer_params);
            for (std::uint64_t k = 0; k < c.polymer_params->n_chains; ++k) molecules.push_back({chain, c.name});
        } else {
            for (std::uint64_t k = 0; k < c.count.value_or(1); ++k) molecules.push_back({prepared, c.name});
        }
    }

    System packed = System::with_cell(Eigen::Matrix3d(edges.asDiagonal()));
    if (grow) grow_into_cell(packed, to_grow);
    else place_molecules(packed, std::move(molecules), edges);
    if (working.system.force_field.value_or(ForceFieldChoice::Uff) == ForceFieldChoice::Gaff2) {
        util::say("Typing molecules in GAFF2 ({} charges)...\n",
                  forcefield::display_name(working.system.charges.value_or(forcefield::ChargeMethod::Am1Bcc)));
        forcefield::Gaff2Options options;
        options.charges = working.system.charges.value_or(forcefield::ChargeMethod::Am1Bcc);
        options.water = working.system.water_model.value_or(forcefield::WaterModel::Tip3p);
        forcefield::assign_gaff2(packed, options);
    }
    system = std::move(packed);
    recipe = std::move(working);
}

}  // namespace zolt::assembly
