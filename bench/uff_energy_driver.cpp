// The hexane lattice of the force-field benchmark in open space (no cell), or in its periodic
// cell with --periodic: writes it as MOL2 for another program to read and times serial force
// evaluations of it (wall and thread CPU time). With --read it times a cell read from MOL2 instead
// (its CRYSIN cell). Prints one JSON line.
//   build/cpp/uff_energy_driver --na 5 --nb 7 --mol2 /tmp/hexane.mol2 --repeat 20
//   build/cpp/uff_energy_driver --read /tmp/relaxed.mol2 --repeat 200
// bench/compare_rdkit_uff.py runs it.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "hexane_liquid.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/model/system.hpp"
#include "zolt/util/file.hpp"

namespace {

constexpr std::size_t kAtomsPerHexane = 20;

// The lattice's atoms and bonds as builder records: one residue per molecule, SYBYL types
// ("C.3", "H") so that MOL2 readers type them without guessing.
zolt::MoleculeTemplate lattice_template(const zolt::forcefield::TypedSystem& liquid) {
    zolt::MoleculeTemplate molecule;
    molecule.atoms.reserve(liquid.atoms.size());
    for (std::size_t a = 0; a < liquid.atoms.size(); ++a) {
        const auto& source = liquid.atoms[a];
        zolt::Atom atom;
        atom.element = std::string(zolt::element_row(source.element).symbol);
        atom.atom_type = source.element == 6 ? "C.3" : atom.element;
        atom.res_name = "HEX";
        atom.id = a;
        atom.res_id = a / kAtomsPerHexane + 1;
        atom.position = source.position;
        atom.charge = source.charge;
        molecule.atoms.push_back(std::move(atom));
    }
    for (const auto& b : liquid.bonds) molecule.bonds.push_back({b.i, b.j, static_cast<double>(b.order)});
    return molecule;
}

// CPU time of the calling thread: unlike wall time it leaves out the time other processes on a
// shared machine hold the core.
double thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the open hexane lattice as MOL2 and times serial force evaluations of it"};
    std::size_t na = 3, nb = 7, repeat = 20;
    double cutoff = 6.0;
    std::string mol2_path, read_path;
    bool neutral = false, periodic = false;
    app.add_option("--na", na, "molecules along the chains")->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    app.add_option("--nb", nb, "molecules along each of the other two axes")->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    app.add_option("--cutoff", cutoff, "non-bonded cutoff, Å")->check(CLI::PositiveNumber);
    app.add_option("--repeat", repeat, "timed evaluations; the fastest and the median are reported")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    app.add_option("--mol2", mol2_path, "write the molecules to this MOL2 file");
    app.add_flag("--neutral", neutral, "zero every partial charge (no electrostatic pairs)");
    app.add_flag("--periodic", periodic, "keep the lattice's periodic cell (written to the MOL2 file too)");
    app.add_option("--read", read_path, "time this MOL2 cell instead of the lattice");
    CLI11_PARSE(app, argc, argv);

    try {
        const zolt::forcefield::TypedSystem liquid = zolt::bench::hexane_liquid(na, nb);
        zolt::System as_system;
        if (read_path.empty()) {
            if (periodic) as_system = zolt::System::with_cell(liquid.cell.matrix);
            const zolt::MoleculeTemplate molecule = lattice_template(liquid);
            as_system.atoms = molecule.atoms;
            as_system.bonds = molecule.bonds;
        } else {
            as_system = zolt::io::parse_mol2_as_system(zolt::util::read_file(read_path), read_path);
        }
        if (neutral) {
            for (auto& atom : as_system.atoms) atom.charge = 0.0;
        }
        const bool with_cell = periodic || !read_path.empty();
        if (!mol2_path.empty()) zolt::util::write_file_atomic(mol2_path, zolt::io::write_mol2_full(as_system, with_cell));

        zolt::forcefield::TypedSystem system;
        if (with_cell) {
            system = zolt::forcefield::as_uff_system(as_system);
        } else {
            zolt::MoleculeTemplate molecule;
            molecule.atoms = as_system.atoms;
            molecule.bonds = as_system.bonds;
            system = zolt::forcefield::as_uff_system(molecule);
        }
        // The first evaluation also builds the pair list that later ones reuse.
        const auto first0 = std::chrono::steady_clock::now();
        const zolt::forcefield::EnergyTerms warm = system.compute_forces_serial(cutoff);
        const double first_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - first0).count();
        std::vector<double> wall_ns, cpu_ns;
        zolt::forcefield::EnergyTerms terms;
        for (std::size_t r = 0; r < repeat; ++r) {
            const auto wall0 = std::chrono::steady_clock::now();
            const double cpu0 = thread_cpu_ns();
            terms = system.compute_forces_serial(cutoff);
            cpu_ns.push_back(thread_cpu_ns() - cpu0);
            wall_ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wall0).count());
        }
        if (terms.total != warm.total) {
            std::cerr << "error: repeated evaluations disagree\n";
            return 1;
        }
        std::sort(wall_ns.begin(), wall_ns.end());
        std::sort(cpu_ns.begin(), cpu_ns.end());
        std::cout << fmt::format(
            "{{\"atoms\": {}, \"bonds\": {}, \"cutoff\": {}, \"repeat\": {}, \"first_ns\": {}, \"best_ns\": {}, \"median_ns\": {}, "
            "\"best_cpu_ns\": {}, \"median_cpu_ns\": {}, \"energy\": {}, \"bond\": {}, \"angle\": {}, "
            "\"torsion\": {}, \"vdw\": {}, \"coulomb\": {}}}\n",
            system.atoms.size(), system.bonds.size(), cutoff, repeat, first_ns, wall_ns.front(), wall_ns[repeat / 2],
            cpu_ns.front(), cpu_ns[repeat / 2], terms.total, terms.bond, terms.angle, terms.torsion, terms.vdw,
            terms.coulomb);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
