/*
 * Turns a zolt-build command line into options and carries them out: recipe, templates, cell,
 * optional relaxation, output file. Command-line values override the recipe by being written into
 * the loaded Recipe, so the checks, the summary and the builder read one merged configuration.
 * Requests that can be refused early are refused before the builder starts. The builder owns the
 * finished cell, and relaxation and saving receive a reference to it.
 */
#include "zolt/cli/build.hpp"

#include <cstdio>
#include <optional>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "zolt/assembly/build_checks.hpp"
#include "zolt/assembly/builder.hpp"
#include "zolt/assembly/recipe.hpp"
#include "zolt/assembly/system_output.hpp"
#include "zolt/cli/command_line.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/engines/gromacs_writer.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/path.hpp"
#include "zolt/util/text.hpp"

namespace zolt::cli {
namespace {

using assembly::ComponentConfig;
using assembly::ComponentRole;

using util::say;

// Prints the recipe as merged with the command line, so it must run after the overrides. It is
// also a check: a polymer component without its parameters throws here, before a template is made.
void print_summary(const assembly::Recipe& recipe) {
    say("\nSystem Summary:\n");
    say("  Target Density: {} g/cm^3\n", recipe.system.density);
    if (const auto& s = recipe.system.cell_shape) say("  Cell Shape: [{:.2f}, {:.2f}, {:.2f}] A\n", (*s)[0], (*s)[1], (*s)[2]);
    if (recipe.system.packing == assembly::Packing::Grow) say("  Packing: grow\n");
    if (recipe.system.seed) say("  Seed: {}\n", *recipe.system.seed);
    say("Components:\n");
    for (const ComponentConfig& c : recipe.components) {
        // Only polymers carry chain parameters, so other roles finish here; an absent count is
        // shown as 1.
        if (c.role != ComponentRole::Polymer) {
            say("  - [{}] {}: count={}\n", assembly::display_name(c.role), c.name, c.count.value_or(1));
            continue;
        }
        if (!c.polymer_params) {
            throw Error(fmt::format(
                "Component '{}' is marked as 'polymer' but missing required 'polymer_params' key in YAML.", c.name));
        }
        const auto& p = *c.polymer_params;
        // The first key brings the label and later keys a space, so keys A and B give ",
        // monomers=A B". Without a sequence the text stays empty and the line ends after the
        // tacticity.
        std::string monomers;
        if (p.sequence) {
            for (const auto& [key, smiles] : p.sequence->monomers) monomers += (monomers.empty() ? ", monomers=" : " ") + key;
        }
        say("  - [Polymer] {}: degree={}, n_chains={}, tacticity={}{}\n", c.name, p.degree, p.n_chains,
            construct::display_name(p.tacticity.value_or(construct::Tacticity::Isotactic)), monomers);
    }
    say("\n");
}

// Writes the cell in the format of the output suffix; the LAMMPS run section uses the recipe's
// temperature when it has one.
void save_output(const System& system, const std::string& path, const assembly::Recipe& recipe, bool relaxed) {
    // The format is worked out again from the same suffix that run_build tested before the build.
    const assembly::OutputFormat format = assembly::output_format(util::file_extension(path));
    engines::LammpsRunSettings lammps;
    // Without a recipe temperature the default of LammpsRunSettings stands.
    if (recipe.system.temperature) lammps.temperature = *recipe.system.temperature;
    lammps.relaxed = relaxed;
    // The writer returns the paths it wrote, so each one is reported rather than just the path
    // asked for.
    for (const std::string& written : assembly::write_system_file(system, path, format, lammps)) {
        say("Saved to {}\n", util::quoted(written));
    }
}

// The spelled names of a (name, value) table.
template <typename Table>
std::vector<std::string> names_of(const Table& table) {
    // Gives the option check its own strings in table order, so the accepted spellings follow the
    // table and need no second list.
    std::vector<std::string> names;
    for (const auto& entry : table) names.emplace_back(entry.first);
    return names;
}

}  // namespace

// CLI11 writes into the local `opt` while parsing, and it is moved into the result only on
// success. An empty `options` therefore tells the caller that the result holds text and an exit
// status instead.
BuildParse parse_build_args(const std::vector<std::string>& args) {
    BuildParse result;
    BuildOptions opt;
    // Read as text and converted after the parse, once the membership check has accepted the
    // spelling. The force field stays a name until run_build converts it.
    std::optional<std::string> packing;
    CLI::App app{"Quenvale Toolkit - Builder", "zolt-build"};
    app.footer(kProductNotice);
    app.set_version_flag("-V,--version", "zolt-build " ZOLT_VERSION);
    app.add_option("-r,--recipe", opt.recipe_path, "Path to the recipe YAML file")->required()->option_text("RECIPE");
    app.add_option("-o,--output", opt.output, "Output file path (e.g., system.mol2)")->option_text("OUTPUT");
    app.add_flag("--relax", opt.relax, "Run quick relaxation after building");
    add_threads_option(app, opt.threads, "Number of threads (default: 4 or ZOLT_NUM_THREADS)");
    app.add_option("--packing", packing, "How molecules fill the cell: grid or grow (default: the recipe's, else grid)")
        ->check(CLI::IsMember(names_of(assembly::kPackingNames)))
        ->option_text("MODE");
    app.add_option("--force-field", opt.force_field, "Force field of the cell: uff or gaff2 (default: the recipe's, else uff)")
        ->check(CLI::IsMember(names_of(assembly::kForceFieldNames)))
        ->option_text("NAME");
    app.add_option("--seed", opt.seed, "Seed of the random choices, for a repeatable build (default: the recipe's)")
        ->option_text("SEED");
    if (!parse_command_line(app, args, result)) return result;
    if (packing) opt.packing = assembly::packing_from_name(*packing);
    result.options = std::move(opt);
    return result;
}

// Order matters here: pool, output checks, recipe, overrides, refusals, build, relaxation, save.
// Each step either feeds the next or can stop the run before more work is done.
void run_build(const BuildOptions& opt) {
    const std::string& recipe_path = opt.recipe_path;
    const std::optional<std::string>& output = opt.output;
    const bool relax = opt.relax;
    // An explicit 0 is kept as it is; request_pool turns it into the number of logical processors.
    const std::size_t thread_count = opt.threads ? static_cast<std::size_t>(*opt.threads) : default_thread_count();
    // Asked for before the recipe is read, because a pool that already exists is kept and a later
    // request would not change its size.
    request_pool(thread_count);
    say("{}\n", kProductNotice);
    say("--- zolt-build ---\n");
    say("Threads: {}\n", thread_count);
    say("Reading recipe from {}\n", util::quoted(recipe_path));

    // A wrong suffix or a folder that cannot be written is refused before the build, not after it.
    if (output) {
        // Called only for the exception it throws on an unknown suffix; the returned format is not
        // needed yet.
        assembly::output_format(util::file_extension(*output));
        util::check_writable_folder(*output);
    }
    assembly::Recipe recipe = assembly::Recipe::from_yaml(recipe_path);
    // The overrides go in before the GROMACS check, the summary and the builder, which would
    // otherwise see the recipe's own values.
    if (opt.packing) recipe.system.packing = *opt.packing;
    if (opt.seed) recipe.system.seed = *opt.seed;
    if (opt.force_field) recipe.system.force_field = assembly::force_field_from_name(*opt.force_field);
    // A force field named neither by the recipe nor by the option counts as UFF, so GROMACS output
    // needs another one to be chosen explicitly.
    if (output && assembly::output_format(util::file_extension(*output)) == assembly::OutputFormat::Gromacs &&
        recipe.system.force_field.value_or(assembly::ForceFieldChoice::Uff) == assembly::ForceFieldChoice::Uff) {
        throw engines::gromacs_refusal("UFF");  // before the build, not after it
    }
    print_summary(recipe);
    assembly::check_target_density(recipe.system);  // before any template is made

    // The builder gets the merged recipe, and its templates are made before build() is called.
    assembly::Builder builder(recipe);
    builder.make_templates();

    say("\nBuilding system...\n");
    builder.build();
    // Taken after build() and used up to the save, so `builder` has to stay alive until the
    // function ends.
    System& system = *builder.system;
    say("System built successfully.\n");
    say("  Atoms: {}\n", system.atoms.size());
    say("  Bonds: {}\n", system.bonds.size());

    if (relax) {
        say("Relaxing system (Default parameters)...\n");
        forcefield::UffOptimizer optimizer = forcefield::build_command_relaxation();
        // Captures `optimizer` by reference to print its iteration limit; both live in this block,
        // so the reference holds throughout minimize.
        optimizer.heartbeat = [&](std::size_t step, double energy, double fmax) {
            say("  ... step {} of {}: energy {:.1f} kcal/mol, Fmax {:.2f} kcal/mol/A\n", step, optimizer.max_iterations,
                energy, fmax);
        };
        const forcefield::RelaxOutcome outcome = forcefield::minimize(system, optimizer);
        say("Relaxation finished: {} after {} steps; energy {:.1f} kcal/mol ({:.3f} per atom), Fmax {:.2f} kcal/mol/A, "
            "{} abnormal bond(s)\n",
            outcome.status, outcome.iterations, outcome.energy, outcome.energy / static_cast<double>(system.atoms.size()),
            outcome.fmax, outcome.abnormal_bonds);
    }
    // Without an output path the run ends with the printed report. The relax flag goes along to
    // mark the LAMMPS settings as relaxed.
    if (output) save_output(system, *output, recipe, relax);
}

void run_build_cli(const std::vector<std::string>& args) {
    const BuildParse parsed = parse_build_args(args);
    // end_process does not return, so the next line is reached only with options present.
    if (!parsed.options) end_process(parsed);
    run_build(*parsed.options);
}

}  // namespace zolt::cli
