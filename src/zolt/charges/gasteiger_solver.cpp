/*
 * Computes atomic charges by letting charge flow along bonds for a fixed number of damped rounds.
 * The parameters are looked up once, since they depend on elements and bond counts but not on
 * charges. Each round then reads the current charges, collects the transfers in a separate buffer
 * and adds them at the end, so the order of the bonds matters only for rounding.
 */
#include "zolt/charges/gasteiger_solver.hpp"

#include <cmath>
#include <optional>

#include "zolt/charges/gasteiger_parameters.hpp"
#include "zolt/model/elements.hpp"

namespace zolt::charges {
namespace {

// Parameters of every atom, looked up once: a bond counts for each atom it names (once for a bond
// from an atom to itself), and the count decides the hybridisation class.
std::vector<std::optional<ElectronegativityParams>> atom_params(const std::vector<Atom>& atoms,
                                                                const std::vector<Bond>& bonds) {
    std::vector<std::size_t> bond_count(atoms.size(), 0);
    for (const Bond& b : bonds) {
        if (b.i < atoms.size()) ++bond_count[b.i];
        if (b.j < atoms.size() && b.j != b.i) ++bond_count[b.j];
    }
    std::vector<std::optional<ElectronegativityParams>> params(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const std::uint32_t z = atomic_number_of(atoms[k].element);
        params[k] = electronegativity_params(z, hybridisation_of(z, bond_count[k]));
    }
    return params;
}

}  // namespace

std::vector<double> GasteigerSolver::compute_charges(const std::vector<Atom>& atoms,
                                                     const std::vector<Bond>& bonds) const {
    const std::size_t n = atoms.size();
    std::vector<double> q(n);
    for (std::size_t k = 0; k < n; ++k) q[k] = static_cast<double>(atoms[k].formal_charge);

    const auto params = atom_params(atoms, bonds);
    std::vector<double> delta(n);
    for (std::size_t iter = 0; iter < iterations; ++iter) {
        // The first round has weight 1 whatever the damping; with 0.5 the next ones get 0.5, 0.25
        // and so on.
        const double weight = std::pow(damping, static_cast<double>(iter));
        std::fill(delta.begin(), delta.end(), 0.0);
        for (const Bond& b : bonds) {
            // This test must come before the dereferences below: an atom without a parameter row
            // keeps its formal charge and blocks flow through its bonds.
            if (b.i >= n || b.j >= n || !params[b.i] || !params[b.j]) continue;
            const ElectronegativityParams& pi = *params[b.i];
            const ElectronegativityParams& pj = *params[b.j];
            const double chi_i = pi.at(q[b.i]);
            const double chi_j = pj.at(q[b.j]);
            // Equal values move nothing, which also covers a bond from an atom to itself. Each
            // transfer is added to one end and taken from the other, so the sum of charges is
            // kept. For a neutral sp3 carbon and hydrogen in round 0, t = (7.98 - 7.17) / 12.85,
            // about 0.063, added to the hydrogen and taken from the carbon.
            if (chi_j > chi_i) {
                const double t = (chi_j - chi_i) * weight / pi.unit_positive();
                delta[b.i] += t;
                delta[b.j] -= t;
            } else if (chi_i > chi_j) {
                const double t = (chi_i - chi_j) * weight / pj.unit_positive();
                delta[b.j] += t;
                delta[b.i] -= t;
            }
        }
        for (std::size_t k = 0; k < n; ++k) q[k] += delta[k];
    }
    return q;
}

}  // namespace zolt::charges
