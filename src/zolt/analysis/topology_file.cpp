/*
 * Loads atom records and bonds from a topology file and swaps them into a trajectory that has
 * already been read. The file name picks the reader; both paths yield one AtomTopology, which
 * apply_topology takes by value, checks against the trajectory, completes and then moves in. Atoms
 * are matched purely by position, so both lists must be in the same order.
 */
#include "zolt/analysis/topology_file.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/io/lammps_data.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/molecule_ids.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/text.hpp"

namespace zolt::analysis {
namespace {

AtomTopology mol2_topology(const std::string& path) {
    const System system = io::parse_mol2_as_system(util::read_text_file(path));
    // Molecule ids come from the whole system, one per atom in atom order, which is why the loop
    // below can read them by the atom's position.
    const std::vector<std::uint64_t> molecules = molecule_ids(system);
    AtomTopology out;
    out.atoms.reserve(system.atoms.size());
    for (std::size_t i = 0; i < system.atoms.size(); ++i) {
        AtomInfo info;
        info.element = system.atoms[i].element;
        info.res_name = system.atoms[i].res_name;
        info.index = i;
        info.molecule = molecules[i];
        out.atoms.push_back(std::move(info));
    }
    for (const Bond& b : system.bonds) out.bonds.push_back({b.i, b.j});
    return out;
}

}  // namespace

AtomTopology load_topology(const std::string& path) {
    // Only the suffix test uses the lower-cased copy; the reader gets the path as given, since
    // file names can be case-sensitive.
    if (util::to_lower(path).ends_with(".mol2")) return mol2_topology(path);
    return io::read_lammps_data_topology(path);
}

void apply_topology(Trajectory& t, AtomTopology topology, const std::string& topology_path,
                    const std::string& trajectory_path) {
    std::vector<AtomInfo>& atoms = topology.atoms;
    if (atoms.size() != t.atoms.size()) {
        throw Error(fmt::format("The topology {} holds {} atoms, but the trajectory {} holds {}", topology_path,
                                atoms.size(), trajectory_path, t.atoms.size()));
    }
    const auto all_ids = [](const std::vector<AtomInfo>& list) {
        return std::all_of(list.begin(), list.end(), [](const AtomInfo& a) { return a.id != 0; });
    };
    // A single zero id on either side turns the comparison off for the whole list, leaving the
    // atom count as the only check.
    const bool compare_ids = all_ids(atoms) && all_ids(t.atoms);
    const bool topology_molecules =
        std::any_of(atoms.begin(), atoms.end(), [](const AtomInfo& a) { return a.molecule != 0; });
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (compare_ids && atoms[i].id != t.atoms[i].id) {
            throw Error(fmt::format("Atom ids differ: the trajectory {} holds atom id {} where the topology {} holds "
                                    "atom id {} (atom index {} in ascending id order)",
                                    trajectory_path, t.atoms[i].id, topology_path, atoms[i].id, i));
        }
        atoms[i].index = i;
        if (atoms[i].id == 0) atoms[i].id = t.atoms[i].id;
        // The choice is made for the list as a whole: if one topology atom has a molecule id,
        // atoms with molecule 0 keep that 0 rather than mixing in ids from the trajectory's
        // numbering.
        if (!topology_molecules) atoms[i].molecule = t.atoms[i].molecule;
    }
    // The trajectory is first written here, after the last possible throw above, so a mismatch
    // leaves it as it was.
    t.atoms = std::move(atoms);
    t.bonds = std::move(topology.bonds);
}

}  // namespace zolt::analysis
