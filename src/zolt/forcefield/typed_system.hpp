#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/bonded_constants.hpp"
#include "zolt/forcefield/typed_atom.hpp"
#include "zolt/forcefield/cell_list.hpp"
#include "zolt/forcefield/energy_terms.hpp"
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/forcefield/mixing_table.hpp"
#include "zolt/forcefield/pair_list.hpp"
#include "zolt/forcefield/topology.hpp"
#include "zolt/forcefield/uff_params.hpp"
#include "zolt/model/unit_cell.hpp"

namespace zolt::forcefield {

// The model the minimiser works on: atoms with UFF types, bonds and a periodic cell. When a
// parameterised `model` is attached, every evaluation computes that model's terms instead of
// UFF's (its atoms in the same order as `atoms`, its bonds covering `bonds`).
// Per-atom parameters and the bond topology are derived once and reused by every evaluation;
// they are refreshed when the labels or the bonds change.
class TypedSystem {
public:
    UnitCell cell;
    std::vector<TypedAtom> atoms;
    std::vector<TypedBond> bonds;
    std::shared_ptr<const ForceFieldModel> model;

    TypedSystem() = default;
    // Takes the three parts and assigns UFF types (whatever the atoms carried is replaced).
    // Throws InternalFault when a bond names an atom index beyond the atoms.
    TypedSystem(std::vector<TypedAtom> atoms, std::vector<TypedBond> bonds, UnitCell cell);

    // Assigns every atom's `uff_type` from its element and bonds.
    void auto_assign_uff_types();

    // (excluded, van der Waals scale) of the pair i, j; see exclusion_scale.
    static std::pair<bool, double> get_exclusion_scale(std::size_t i, std::size_t j, const Adjacency& adjacency) {
        return exclusion_scale(i, j, adjacency);
    }

    // The sorted distinct atoms of the 27 grid cells around the one containing `position`:
    // candidates for pairs closer than the cell list's cutoff.
    static std::vector<std::size_t> get_cell_neighbors(const CellList& cell_list, const Eigen::Vector3d& position);

    // Total energy by term; every atom's `force` is overwritten with its total force.
    // cutoff: non-bonded cutoff, Å.
    EnergyTerms compute_forces_serial(double cutoff);
    // The same, split over the worker threads of the arena it runs in.
    EnergyTerms compute_forces_parallel(double cutoff);
    // The bonded terms alone (bonds, angles, torsions, out-of-plane), by the thread-count rule;
    // every atom's `force` is overwritten with their force.
    EnergyTerms compute_bonded_forces(std::size_t num_threads);
    // Serial or parallel on a pool of its own by the thread-count rule (evaluation_threads).
    EnergyTerms compute_forces_with_threads(std::size_t num_threads, double cutoff);

    // The parameters each atom's label selects (nullptr: no row), refreshed for changed labels.
    const std::vector<const UffParams*>& atom_params();
    // Per atom, whether its label is one of the planar types (out_of_plane.hpp), refreshed with
    // the parameters.
    const std::vector<char>& planar_centres();
    // The van der Waals mixing of the current parameters, derived again when a label changed.
    const MixingTable& mixing_table();
    // The adjacency and pair classes of the current bonds, rebuilt when the bonds changed.
    const Adjacency& adjacency();
    const PairClasses& pair_classes();
    // Changes whenever the adjacency is rebuilt (the bonds changed).
    std::uint64_t topology_stamp();
    // The constants of the bonded terms for the current parameters and bonds, derived again
    // when either changed.
    const BondedConstants& bonded_constants();
    // The pair list kept between evaluations (its build count, for instance).
    const PairList& pair_list() const { return pair_list_; }

private:
    EnergyTerms evaluate(double cutoff, std::size_t tasks, bool pairs = true);
    // Each brings its part up to date; refresh_constants and refresh_mixing expect the
    // parameters (and the topology) refreshed before them.
    void refresh_params();
    void refresh_topology();
    void refresh_constants();
    void refresh_mixing();

    std::vector<const UffParams*> params_;
    std::vector<std::string> params_labels_;
    std::vector<char> planar_;
    std::uint64_t params_stamp_ = 0;  // counts changes of the labels' parameters
    MixingTable mixing_;
    std::uint64_t mixing_stamp_ = 0;  // parameter stamp the mixing table was derived for (0: none)
    std::vector<TypedBond> topology_bonds_;
    std::size_t topology_atoms_ = 0;
    bool topology_ready_ = false;
    Adjacency adjacency_;
    PairClasses pair_classes_;
    std::uint64_t topology_stamp_ = 0;  // counts topology rebuilds
    BondedConstants bonded_constants_;
    std::uint64_t constants_stamp_ = 0;  // topology stamp the constants were derived for (0: none)
    std::uint64_t constants_params_stamp_ = 0;  // and the parameter stamp
    // The non-bonded pairs of the last evaluation, reused while the atoms stay close to where
    // the list was built.
    PairList pair_list_;
};

}  // namespace zolt::forcefield
