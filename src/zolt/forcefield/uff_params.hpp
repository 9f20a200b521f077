#pragma once
#include <span>
#include <string_view>

namespace zolt::forcefield {

// The eight parameters of one UFF atom type.
struct UffParams {
    double bond_radius;        // r_I, Å
    double bond_angle;         // theta_0, degrees
    double vdw_distance;       // x_I, Å
    double vdw_depth;          // D_I, kcal/mol
    double vdw_scale;          // zeta (carried, unused)
    double effective_charge;   // Z*_I, e
    double electronegativity;  // chi_I (GMP), eV
    double torsion_barrier;    // V_I, kcal/mol
};

struct UffRow {
    std::string_view label;
    UffParams params;
};

// The parameter table in lookup order.
std::span<const UffRow> uff_table();

// The parameters a type label selects: an exact label; a generic label (element symbol and "_")
// gives the first row of its own element or nothing; any other label the first row that
// prefix-matches it. nullptr when no row is selected.
const UffParams* get_uff_params(std::string_view label);

// The label of the row that `params` points into (for reports and tests).
std::string_view uff_label_of(const UffParams* params);

}  // namespace zolt::forcefield
