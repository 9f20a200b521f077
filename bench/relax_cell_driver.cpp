// Relaxes a periodic cell read from MOL2 as `zolt-build --relax` does (push-off stage when atoms
// overlap, then FIRE with the command's settings) and times each stage: wall time and the CPU
// time (user + system) of the whole process. Checks the result: bonds outside 0.9-1.8 Å and
// non-bonded heavy-atom pairs closer than 2.0 Å. Prints one JSON line.
//   zolt-build -r bench/polymer_cells/pe_large.yaml --seed 7 -o /tmp/pe_large.mol2
//   build/bench/relax_cell_driver /tmp/pe_large.mol2 --threads 2 [--gaff2] [--out relaxed.mol2]
//   (--steps and --push-steps shorten the stages for profiling)
#include <sys/resource.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "zolt/forcefield/push_off.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/util/file.hpp"

namespace {

// Wall time and process CPU time (user + system, all threads), s.
struct Clock {
    // Seconds in both fields, holding either a reading or the difference of two. The steady clock
    // counts from an arbitrary origin, so a single wall value means nothing until since()
    // subtracts another.
    double wall, cpu;
    static Clock now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // A timeval splits a time into whole seconds and microseconds: 2 s and 500000 µs become
        // 2.5.
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
        // CPU time sums over threads, so two fully busy threads add about 2 s of it per second of
        // wall time; cpu / wall of a stage tells how many cores it kept busy.
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    }
    // Call it on the later reading with the earlier one as argument, or the times come out
    // negative.
    Clock since(const Clock& start) const { return {wall - start.wall, cpu - start.cpu}; }
};

// Bonds shorter than 0.9 Å or longer than 1.8 Å (minimum image), and the shortest and longest bond.
struct BondRange {
    std::size_t outside = 0;
    // Start values that the first bond replaces; a system without bonds keeps them.
    double shortest = 1e300, longest = 0.0;
};

BondRange bond_range(const zolt::System& system) {
    const zolt::UnitCell cell = zolt::UnitCell::new_triclinic(system.cell);
    BondRange range;
    for (const auto& b : system.bonds) {
        // A bond that crosses a cell face is measured through the face, not across the whole box.
        const double d = cell.distance_vector(system.atoms[b.i].position, system.atoms[b.j].position).norm();
        range.shortest = std::min(range.shortest, d);
        range.longest = std::max(range.longest, d);
        // The conditional applies to the whole "or" test, and the limits themselves count as
        // inside: 1.54 adds 0, 1.95 adds 1.
        range.outside += d < 0.9 || d > 1.8 ? 1 : 0;
    }
    return range;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Relaxes a MOL2 cell as zolt-build --relax does and times the stages"};
    std::string input, output;
    std::size_t threads = 2;
    bool gaff2 = false;
    std::size_t steps = 1000, push_steps = 150;
    app.add_option("cell", input, "MOL2 file with a CRYSIN cell")->required();
    app.add_option("--threads", threads, "force-evaluation threads")->check(CLI::Range(std::size_t{1}, std::size_t{256}));
    app.add_flag("--gaff2", gaff2, "type the cell with GAFF2 (AmberTools) instead of UFF");
    app.add_option("--out", output, "write the relaxed cell to this MOL2 file");
    app.add_option("--steps", steps, "largest number of FIRE steps (the command's 1000 by default)");
    app.add_option("--push-steps", push_steps, "steps of each push-off stage (150 by default)");
    // Returns from main here on a bad option or --help, before any file is read.
    CLI11_PARSE(app, argc, argv);

    try {
        zolt::System system = zolt::io::parse_mol2_as_system(zolt::util::read_file(input), input);
        // Has to come before as_uff_system below, which builds the typed system from this one.
        if (gaff2) system.force_field = "gaff2";
        zolt::forcefield::UffOptimizer optimizer = zolt::forcefield::build_command_relaxation();
        optimizer.num_threads = threads;
        optimizer.max_iterations = steps;
        zolt::forcefield::PushOff push_off;
        push_off.steps_per_stage = push_steps;

        // Reading and parsing the file stay outside the timed stages.
        const Clock start = Clock::now();
        zolt::forcefield::TypedSystem typed = zolt::forcefield::as_uff_system(system);
        // Bonds don't change during relaxation, so this exclusion list also serves the check of
        // the final geometry.
        const auto bonded = zolt::atoms_within_bonds(system, zolt::kBondedSeparation);
        const zolt::ContactSummary contacts = zolt::nonbonded_contacts(system, bonded, false,
                                                                      zolt::forcefield::kPushOffTrigger,
                                                                      zolt::forcefield::kPushOffTrigger);
        const Clock prepared = Clock::now();
        // contacts.i is empty when no pair lies within the trigger distance; the stage is then
        // skipped and its reported time is close to zero. Otherwise FIRE starts from the geometry
        // that push-off leaves in typed.
        if (contacts.i) push_off.run(typed, optimizer);
        const Clock pushed = Clock::now();
        const zolt::forcefield::RelaxOutcome outcome = optimizer.optimize(typed);
        const Clock relaxed = Clock::now();
        // Both stages move only typed. The positions are copied back by index, before the bond
        // check, contact check and MOL2 output, which all read system.
        for (std::size_t a = 0; a < system.atoms.size(); ++a) system.atoms[a].position = typed.atoms[a].position;

        const BondRange bonds = bond_range(system);
        // Searching out to 4.0 Å still gives a closest distance when nothing is below 2.0 Å: a
        // nearest pair at 3.1 counts 0 below and reports 3.1.
        const zolt::ContactSummary heavy = zolt::nonbonded_contacts(system, bonded, true, 2.0, 4.0);
        if (!output.empty()) zolt::util::write_file_atomic(output, zolt::io::write_mol2_full(system, true));
        // Neighbouring stages share a reading, so the three spans leave no gap between start and
        // relaxed.
        const Clock set_up = prepared.since(start), push = pushed.since(prepared), fire = relaxed.since(pushed);
        // Doubled braces print as single ones in fmt. A distance of -1 means that the search found
        // no pair.
        std::cout << fmt::format(
            "{{\"atoms\": {}, \"threads\": {}, \"force_field\": \"{}\", \"closest_before\": {:.4f}, "
            "\"setup_wall_s\": {:.3f}, \"setup_cpu_s\": {:.3f}, \"push_off\": {}, \"push_off_wall_s\": {:.3f}, "
            "\"push_off_cpu_s\": {:.3f}, \"fire_wall_s\": {:.3f}, \"fire_cpu_s\": {:.3f}, \"fire_steps\": {}, "
            "\"status\": \"{}\", \"pair_list_builds\": {}, \"energy_per_atom\": {:.4f}, \"fmax\": {:.3f}, "
            "\"abnormal_bonds\": {}, \"bonds_outside\": {}, \"bond_min\": {:.4f}, \"bond_max\": {:.4f}, "
            "\"heavy_pairs_below_2\": {}, \"closest_heavy\": {:.4f}}}\n",
            system.atoms.size(), threads, gaff2 ? "gaff2" : "uff", contacts.i ? contacts.distance : -1.0, set_up.wall,
            set_up.cpu, contacts.i.has_value(), push.wall, push.cpu, fire.wall, fire.cpu, outcome.iterations,
            outcome.status, typed.pair_list().builds(), outcome.energy / static_cast<double>(system.atoms.size()),
            outcome.fmax, outcome.abnormal_bonds, bonds.outside, bonds.shortest, bonds.longest, heavy.below,
            heavy.i ? heavy.distance : -1.0);
    } catch (const std::exception& e) {
        // Errors go to stderr, so stdout carries nothing but the JSON line.
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
