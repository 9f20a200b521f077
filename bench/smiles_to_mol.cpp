// Driver for bench/smiles_quality.py: builds molecules and polymer chains with the full template
// pipeline and reports wall-clock times.
//
//   smiles_to_mol molecules OUT_DIR REPEATS SMILES...
//       Builds each SMILES REPEATS times with parse_smiles, writes build r as
//       OUT_DIR/<n>_<r>.mol (n = position in the argument list, from 0) and prints one line
//       "<n>\t<mean s>\t<min s>\t<mean s of graph + VSEPR>\t<mean s of charges + FIRE>" per
//       molecule; the last two come from REPEATS further builds done step by step.
//   smiles_to_mol geometries OUT_DIR BUILDS SMILES...
//       Builds each SMILES BUILDS times with parse_smiles and writes build r as
//       OUT_DIR/<n>_<r>.mol, then prepares that template once more as the builder does with
//       every component (prepare_template) and writes it as OUT_DIR/<n>_<r>_builder.mol.
//   smiles_to_mol chain DEGREE REPEATS MONOMER
//       Prepares the monomer with parse_smiles, resolves its attachment atoms, then grows
//       (build_straight_chain) and relaxes (charges + FIRE) a chain of DEGREE copies REPEATS times.
//       Prints the atom count, the mean grow and relax times, and the spread of the C-C bond
//       lengths and C-C-C angles of the last chain.
//   smiles_to_mol trace STEPS OUT_FILE SMILES
//       The parse_smiles steps with the minimiser's progress report switched on and its step
//       limit set to STEPS; writes the result as a MOL file. Shows whether a geometry is limited
//       by the step budget or by the force field.
//   smiles_to_mol relax-mol STEPS IN_FILE OUT_FILE
//       Charges and relaxes the molecule of a MOL file (for instance another program's
//       geometry) in the same way, report on, and writes the result.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/vsepr_optimizer.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/io/mol.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/parse.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int run_molecules(const std::string& out_dir, std::size_t repeats, int argc, char** argv, int first) {
    for (int a = first; a < argc; ++a) {
        const std::size_t n = static_cast<std::size_t>(a - first);
        double total = 0.0;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t r = 0; r < repeats; ++r) {
            const auto start = Clock::now();
            const zolt::MoleculeTemplate molecule = zolt::construct::parse_smiles(argv[a]);
            const double t = seconds_since(start);
            total += t;
            best = std::min(best, t);
            zolt::util::write_file_atomic(fmt::format("{}/{}_{}.mol", out_dir, n, r), zolt::io::write_mol(molecule, argv[a]));
        }
        double coordinates = 0.0, relaxation = 0.0;
        for (std::size_t r = 0; r < repeats; ++r) {
            auto start = Clock::now();
            zolt::MoleculeTemplate steps = zolt::construct::smiles_to_graph_template(argv[a]);
            zolt::construct::VseprOptimizer{1500, 0.15}.optimize(steps.atoms, steps.bonds);
            coordinates += seconds_since(start);
            start = Clock::now();
            zolt::construct::relax_template(steps);
            relaxation += seconds_since(start);
        }
        const double count = static_cast<double>(repeats);
        fmt::print("{}\t{:.9f}\t{:.9f}\t{:.9f}\t{:.9f}\n", n, total / count, best, coordinates / count,
                   relaxation / count);
        std::fflush(stdout);
    }
    return 0;
}

int run_geometries(const std::string& out_dir, std::size_t builds, int argc, char** argv, int first) {
    for (int a = first; a < argc; ++a) {
        const std::size_t n = static_cast<std::size_t>(a - first);
        for (std::size_t r = 0; r < builds; ++r) {
            zolt::MoleculeTemplate molecule = zolt::construct::parse_smiles(argv[a]);
            zolt::util::write_file_atomic(fmt::format("{}/{}_{}.mol", out_dir, n, r), zolt::io::write_mol(molecule, argv[a]));
            zolt::construct::prepare_template(molecule);
            zolt::util::write_file_atomic(fmt::format("{}/{}_{}_builder.mol", out_dir, n, r),
                                          zolt::io::write_mol(molecule, argv[a]));
        }
    }
    return 0;
}

struct Spread {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    std::size_t count = 0;
    void add(double x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        sum += x;
        ++count;
    }
    std::string text(const char* unit) const {
        return fmt::format("min {:.3f}{u} mean {:.3f}{u} max {:.3f}{u} (n={})", lo,
                           sum / static_cast<double>(count), hi, count, fmt::arg("u", unit));
    }
};

int run_chain(std::uint64_t degree, std::size_t repeats, const char* monomer_smiles) {
    using namespace zolt;
    const MoleculeTemplate monomer = construct::parse_smiles(monomer_smiles);
    const construct::PolymerIndices found = construct::resolve_polymer_indices(monomer, std::nullopt, std::nullopt);
    construct::PolymerParams params;
    params.head_index = found.head;
    params.tail_index = found.tail;
    params.head_leaving_index = found.head_leaving;
    params.tail_leaving_index = found.tail_leaving;
    params.degree = degree;

    double grow_total = 0.0, relax_total = 0.0;
    MoleculeTemplate chain;
    for (std::size_t r = 0; r < repeats; ++r) {
        auto start = Clock::now();
        chain = construct::build_straight_chain(monomer, params);
        grow_total += seconds_since(start);
        start = Clock::now();
        construct::relax_template(chain);
        relax_total += seconds_since(start);
    }

    std::vector<std::vector<std::size_t>> carbons_bonded(chain.atoms.size());
    Spread cc, ccc;
    const auto is_c = [&](std::uint64_t i) { return chain.atoms[i].element == "C"; };
    for (const Bond& b : chain.bonds) {
        if (!is_c(b.i) || !is_c(b.j)) continue;
        cc.add((chain.atoms[b.i].position - chain.atoms[b.j].position).norm());
        carbons_bonded[b.i].push_back(b.j);
        carbons_bonded[b.j].push_back(b.i);
    }
    for (std::size_t c = 0; c < chain.atoms.size(); ++c) {
        const auto& nb = carbons_bonded[c];
        for (std::size_t x = 0; x < nb.size(); ++x) {
            for (std::size_t y = x + 1; y < nb.size(); ++y) {
                const Eigen::Vector3d u = chain.atoms[nb[x]].position - chain.atoms[c].position;
                const Eigen::Vector3d v = chain.atoms[nb[y]].position - chain.atoms[c].position;
                ccc.add(std::acos(std::clamp(u.dot(v) / (u.norm() * v.norm()), -1.0, 1.0)) * 180.0 / M_PI);
            }
        }
    }
    fmt::print("atoms\t{}\n", chain.atoms.size());
    fmt::print("grow_seconds\t{:.6f}\n", grow_total / static_cast<double>(repeats));
    fmt::print("relax_seconds\t{:.6f}\n", relax_total / static_cast<double>(repeats));
    fmt::print("cc_bond\t{}\n", cc.text(" A"));
    fmt::print("ccc_angle\t{}\n", ccc.text(" deg"));
    return 0;
}

void relax_reporting(zolt::MoleculeTemplate& molecule, std::size_t steps) {
    using namespace zolt;
    charges::assign_partial_charges(molecule);
    forcefield::UffOptimizer optimizer = forcefield::template_relaxation();
    optimizer.max_iterations = steps;
    optimizer.verbose = true;
    forcefield::relax_template(molecule, optimizer);
    forcefield::TypedSystem relaxed = forcefield::as_uff_system(molecule);
    const forcefield::EnergyTerms e = relaxed.compute_forces_serial(optimizer.cutoff);
    fmt::print("terms: bond {:.4f} angle {:.4f} torsion+inversion {:.4f} vdw {:.4f} coulomb {:.4f} total {:.4f}\n",
               e.bond, e.angle, e.torsion, e.vdw, e.coulomb, e.total);
}

int run_trace(std::size_t steps, const std::string& out_file, const char* smiles) {
    using namespace zolt;
    MoleculeTemplate molecule = construct::smiles_to_graph_template(smiles);
    construct::VseprOptimizer{1500, 0.15}.optimize(molecule.atoms, molecule.bonds);
    relax_reporting(molecule, steps);
    util::write_file_atomic(out_file, io::write_mol(molecule, smiles));
    return 0;
}

int run_relax_mol(std::size_t steps, const std::string& in_file, const std::string& out_file) {
    using namespace zolt;
    MoleculeTemplate molecule = io::parse_mol(util::read_text_file(in_file));
    relax_reporting(molecule, steps);
    util::write_file_atomic(out_file, io::write_mol(molecule, "relaxed"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "molecules" && argc >= 4) {
            return run_molecules(argv[2], std::max<std::size_t>(1, zolt::util::parse_u64(argv[3])), argc, argv, 4);
        }
        if (mode == "geometries" && argc >= 4) {
            return run_geometries(argv[2], std::max<std::size_t>(1, zolt::util::parse_u64(argv[3])), argc, argv, 4);
        }
        if (mode == "chain" && argc == 5) {
            return run_chain(zolt::util::parse_u64(argv[2]), std::max<std::size_t>(1, zolt::util::parse_u64(argv[3])),
                             argv[4]);
        }
        if (mode == "trace" && argc == 5) return run_trace(zolt::util::parse_u64(argv[2]), argv[3], argv[4]);
        if (mode == "relax-mol" && argc == 5) return run_relax_mol(zolt::util::parse_u64(argv[2]), argv[3], argv[4]);
        std::fputs("usage: smiles_to_mol molecules OUT_DIR REPEATS SMILES...\n"
                   "       smiles_to_mol geometries OUT_DIR BUILDS SMILES...\n"
                   "       smiles_to_mol chain DEGREE REPEATS MONOMER\n"
                   "       smiles_to_mol trace STEPS OUT_FILE SMILES\n"
                   "       smiles_to_mol relax-mol STEPS IN_FILE OUT_FILE\n",
                   stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
