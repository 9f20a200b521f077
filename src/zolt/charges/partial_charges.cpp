/*
 * Fills in the charge of every atom of a template or a system through one shared routine, which
 * runs the solver and then spreads the remaining difference from the total formal charge evenly.
 */
#include "zolt/charges/partial_charges.hpp"

#include "zolt/charges/gasteiger_solver.hpp"

namespace zolt::charges {
namespace {

void assign(std::vector<Atom>& atoms, const std::vector<Bond>& bonds) {
    // Without atoms the shift below would divide by zero.
    if (atoms.empty()) return;
    double total_formal = 0.0;
    for (const Atom& a : atoms) total_formal += static_cast<double>(a.formal_charge);

    const std::vector<double> q = GasteigerSolver{6, 0.5}.compute_charges(atoms, bonds);
    double total = 0.0;
    for (double c : q) total += c;
    // The solver's transfers cancel in pairs, so this difference is only rounding error and the
    // shift stays tiny.
    const double shift = (total_formal - total) / static_cast<double>(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) atoms[k].charge = q[k] + shift;
}

}  // namespace

void assign_partial_charges(MoleculeTemplate& molecule) { assign(molecule.atoms, molecule.bonds); }

void assign_partial_charges(System& system) { assign(system.atoms, system.bonds); }

}  // namespace zolt::charges
