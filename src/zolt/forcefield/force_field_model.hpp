#pragma once
// A parameterised cell in terms of functional forms, whatever force field filled it: atom types
// with mass and Lennard-Jones parameters, per-atom charges, bonded terms with their parameters,
// the scaling of 1-3 and 1-4 pairs, the mixing rule and the electrostatics. The evaluation
// (model_system), the relaxation and the engine writers read it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zolt::forcefield {

// Lennard-Jones 12-6 of one type with itself, 4 eps ((s/r)^12 - (s/r)^6).
struct ModelAtomType {
    std::string label;
    std::uint32_t element = 0;
    double mass = 0.0;     // g/mol
    double sigma = 0.0;    // Å
    double epsilon = 0.0;  // kcal/mol
};

// E = k (r - r0)^2.
struct HarmonicBond {
    std::array<std::size_t, 2> atoms;
    double k, r0;  // kcal/mol/Å², Å
};

// E = k (theta - theta0)^2 about the middle atom.
struct HarmonicAngle {
    std::array<std::size_t, 3> atoms;
    double k, theta0;  // kcal/mol/rad², degrees
};

// E = k (c0 + c1 cos theta + c2 cos 2 theta), or at a linear centre E = k (1 + cos theta).
struct FourierAngle {
    std::array<std::size_t, 3> atoms;
    bool linear;
    double k, c0, c1, c2;
};

// One cosine of a torsion: E = k (1 + cos(n phi - phase)), phi the IUPAC dihedral angle.
struct Cosine {
    double k;      // kcal/mol
    int n;         // periodicity
    double phase;  // degrees
    auto operator<=>(const Cosine&) const = default;
};

// A proper torsion i-j-k-l about the bond j-k: the sum of its cosines.
struct PeriodicTorsion {
    std::array<std::size_t, 4> atoms;
    std::vector<Cosine> cosines;
};

// An improper torsion in the periodic form, the central atom third (i-j-centre-l).
struct PeriodicImproper {
    std::array<std::size_t, 4> atoms;
    Cosine cosine;
};

// A restraint of a centre (first atom) to the plane of its three neighbours: E = k h^2 with h
// the centre's distance from the plane; each neighbour takes `reaction` times the centre's force.
struct PlaneRestraint {
    std::array<std::size_t, 4> atoms;
    double k;         // kcal/mol/Å²
    double reaction;  // -1/3 for a force-free sum
};

enum class MixingRule {
    Geometric,         // sigma and epsilon by geometric means
    LorentzBerthelot,  // sigma by arithmetic mean, epsilon by geometric mean
};

// The non-bonded pairs: 1-2 pairs are always excluded; 1-3 and 1-4 pairs are scaled.
struct PairRules {
    MixingRule mixing = MixingRule::LorentzBerthelot;
    double lj_13 = 0.0, lj_14 = 0.5;
    double coulomb_13 = 0.0, coulomb_14 = 1.0 / 1.2;
    // The Lennard-Jones term is switched off between taper_start times the cutoff and the cutoff
    // by S(v) = 1 - 10 v^3 + 15 v^4 - 6 v^5; 1 truncates it at the cutoff.
    double taper_start = 1.0;
};

// Damped shifted-force Coulomb within the cutoff: per pair
// E = C q_i q_j s (erfc(a r)/r - erfc(a rc)/rc + f_c (r - rc)), whose force is exactly -dE/dr.
struct Electrostatics {
    double alpha = 0.35;  // damping, 1/Å
    double factor = 1.0;  // multiplies every pair (a uniform dielectric of 1/factor)

    // The shift constants at the cutoff rc: e_c = erfc(a rc)/rc and
    // f_c = erfc(a rc)/rc^2 + 2 a/sqrt(pi) exp(-a^2 rc^2)/rc.
    struct Shift {
        double energy, force;
    };
    Shift shift(double cutoff) const;
};

struct ForceFieldModel {
    std::string name;  // for headers and messages only: "UFF", "GAFF2"
    std::vector<ModelAtomType> atom_types;
    std::vector<std::size_t> type_of;  // per atom
    std::vector<double> charges;       // per atom, e
    std::vector<HarmonicBond> bonds;
    std::vector<HarmonicAngle> harmonic_angles;
    std::vector<FourierAngle> fourier_angles;
    std::vector<PeriodicTorsion> torsions;
    std::vector<PeriodicImproper> impropers;
    std::vector<PlaneRestraint> plane_restraints;
    PairRules pairs;
    Electrostatics electrostatics;
    // Molecules whose geometry an engine keeps rigid (water): their atoms, first the centre.
    std::vector<std::vector<std::size_t>> rigid_molecules;

    std::size_t atom_count() const { return type_of.size(); }
    // Mixed Lennard-Jones parameters of two atom types by the mixing rule.
    double epsilon(std::size_t type_i, std::size_t type_j) const;
    double sigma(std::size_t type_i, std::size_t type_j) const;
};

}  // namespace zolt::forcefield
