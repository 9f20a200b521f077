/*
 * Fills a periodic cell with molecules one after another, setting each on a shuffled grid site in
 * a random orientation that keeps its heavy atoms clear of those already placed. Each accepted
 * molecule is copied into the system with its atoms wrapped, and its heavy atoms then enter the
 * spatial grid that later molecules are tested against. When the tries run out the molecule is
 * placed anyway and a warning is printed, so crowding does not drop molecules.
 */
#include "zolt/assembly/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "zolt/model/spatial_grid.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

constexpr std::size_t kMaxSites = 15;
constexpr int kMaxOrientations = 8;
constexpr std::uint64_t kProgressEvery = 2000;

using util::say;

bool is_heavy(const Atom& atom) { return atom.element != "H"; }

// The g^3 grid sites (ix outermost, iz innermost), shuffled with Fisher-Yates.
std::vector<Eigen::Vector3d> shuffled_sites(std::size_t count, const Eigen::Vector3d& edges) {
    // Rounding up gives at least one site per molecule: 10 molecules give a cube root of 2.15, so
    // g = 3 and 27 sites.
    const auto g = static_cast<std::size_t>(std::ceil(std::pow(static_cast<double>(count), 1.0 / 3.0)));
    std::vector<Eigen::Vector3d> sites;
    sites.reserve(g * g * g);
    const double gd = static_cast<double>(g);
    for (std::size_t ix = 0; ix < g; ++ix)
        for (std::size_t iy = 0; iy < g; ++iy)
            for (std::size_t iz = 0; iz < g; ++iz)
                sites.emplace_back(static_cast<double>(ix) * edges.x() / gd, static_cast<double>(iy) * edges.y() / gd,
                                   static_cast<double>(iz) * edges.z() / gd);
    for (std::size_t i = sites.size(); i > 1; --i) std::swap(sites[i - 1], sites[util::uniform_index(i)]);
    return sites;
}

Eigen::Vector3d centre_of(const MoleculeTemplate& molecule) {
    // This is the plain mean of the positions, without masses; a template with no atoms yields the
    // origin instead of a division by zero.
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Atom& a : molecule.atoms) sum += a.position;
    return molecule.atoms.empty() ? sum : Eigen::Vector3d(sum / static_cast<double>(molecule.atoms.size()));
}

// Whether a placed heavy atom lies closer than the clash distance to `probe`.
bool clashes(const SpatialGrid& heavy_atoms, const Eigen::Vector3d& probe) {
    return heavy_atoms.any_near(probe, kClashDistance, [](std::size_t, const Eigen::Vector3d&, double) { return true; });
}

bool orientation_clashes(const SpatialGrid& heavy_atoms, const MoleculeTemplate& molecule, const util::Quaternion& q,
                         const Eigen::Vector3d& target, const Eigen::Vector3d& centre) {
    // Hydrogens are passed over here and are also left out of the grid, so hydrogen contacts do
    // not reject an orientation.
    for (const Atom& a : molecule.atoms) {
        if (is_heavy(a) && clashes(heavy_atoms, target + q.rotate(a.position - centre))) return true;
    }
    return false;
}

}  // namespace

Eigen::Vector3d wrap_into_cell(const System& system, const Eigen::Vector3d& position) {
    Eigen::Vector3d f = system.inv_cell * position;
    for (Eigen::Index k = 0; k < 3; ++k) {
        // fmod keeps the sign of its argument, so -0.25 stays -0.25 and needs the added 1 to
        // become 0.75.
        f[k] = std::fmod(f[k], 1.0);
        if (f[k] < 0.0) f[k] += 1.0;
        if (f[k] >= 1.0) f[k] = 0.0;  // -1e-17 + 1 rounds to 1
    }
    return system.cell * f;
}

void add_to_system(System& system, const MoleculeTemplate& molecule, const std::string& name,
                   std::uint64_t molecule_number, const util::Quaternion& rotation, const Eigen::Vector3d& target,
                   const Eigen::Vector3d& centre, std::uint64_t& atom_counter, bool keep_residue_names) {
    // Template bonds count atoms from 0, so they shift by the counter's starting value: with 100
    // atoms present, bond 0-3 becomes 100-103. The counter must therefore match the number of
    // atoms in the system, as place_molecules arranges.
    const std::uint64_t offset = atom_counter;
    for (const Atom& source : molecule.atoms) {
        Atom atom = source;
        if (!keep_residue_names) atom.res_name = name;
        atom.res_id = molecule_number;
        atom.id = atom_counter++;
        // Each atom is wrapped on its own, so a molecule across a cell face ends up with atoms on
        // opposite sides, and its bond lengths then need the minimum image.
        atom.position = wrap_into_cell(system, target + rotation.rotate(source.position - centre));
        system.atoms.push_back(std::move(atom));
    }
    for (const Bond& b : molecule.bonds) system.bonds.push_back({b.i + offset, b.j + offset, b.order});
}

void place_molecules(System& system, std::vector<MoleculeToPlace> molecules, const Eigen::Vector3d& edges) {
    const std::vector<Eigen::Vector3d> sites = shuffled_sites(molecules.size(), edges);
    std::vector<bool> used(sites.size(), false);
    bool any_overlap = false;
    // The grid starts empty, which fits a system that has no atoms yet.
    SpatialGrid grid(system.cell, kClashDistance);
    std::uint64_t counter = system.atoms.size();
    std::uint64_t last_report = counter;

    say("Starting molecule placement...\n");
    for (std::size_t m = 0; m < molecules.size(); ++m) {
        const MoleculeTemplate& molecule = molecules[m].molecule;
        const std::string& name = molecules[m].name;
        const std::uint64_t number = m + 1;
        const Eigen::Vector3d centre = centre_of(molecule);
        const std::size_t first_new = system.atoms.size();
        util::check_interrupt();

        bool placed = false;
        std::size_t tried = 0;
        // The search starts at site m and counts free sites alone towards the 15, so a molecule
        // gets at most 15 * 8 = 120 orientations.
        for (std::size_t s = m; s < sites.size() && tried < kMaxSites && !placed; ++s) {
            if (used[s]) continue;
            ++tried;
            for (int k = 0; k < kMaxOrientations; ++k) {
                const util::Quaternion q = util::random_quaternion().normalized();
                if (orientation_clashes(grid, molecule, q, sites[s], centre)) continue;
                add_to_system(system, molecule, name, number, q, sites[s], centre, counter, molecules[m].keep_residue_names);
                used[s] = true;
                placed = true;
                break;
            }
        }
        if (!placed) {
            say("Warning: Possible overlap detected for molecule {} ({}).\n", number, name);
            any_overlap = true;
            // A free site exists here: each earlier molecule took exactly one, and there are at
            // least as many sites as molecules. This search starts from the front, so it also
            // reaches sites below m that the loop above passed over.
            const auto free_site = static_cast<std::size_t>(std::find(used.begin(), used.end(), false) - used.begin());
            add_to_system(system, molecule, name, number, util::Quaternion::identity(), sites[free_site], centre, counter,
                          molecules[m].keep_residue_names);
            used[free_site] = true;
        }
        // Insertion waits until the whole molecule is placed, so it is not tested against itself.
        // Reading back from the system gives the grid the wrapped positions, for fallback
        // placements too.
        for (std::size_t a = first_new; a < system.atoms.size(); ++a) {
            if (is_heavy(system.atoms[a])) grid.insert(system.atoms[a].position);
        }
        if (counter - last_report >= kProgressEvery) {
            say("... {} atoms generated\n", counter);
            // The next report counts from here and not from a multiple of 2000: molecules of 1500
            // atoms report at 3000, then 6000.
            last_report = counter;
        }
    }
    if (any_overlap) say("!!! Warning: Initial placement failed to resolve all overlaps. Consider lower density. !!!\n");
    say("Finished placement (Total {} atoms).\n", counter);
}

}  // namespace zolt::assembly
