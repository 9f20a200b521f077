#pragma once
// Parameters in the AMBER text formats: a main parameter file (gaff2.dat: masses, bonds, angles,
// torsions, impropers, Lennard-Jones) and modification files (frcmod: the same sections by
// keyword, each entry replacing the one of the same atom types). Type names are case-sensitive.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/forcefield/force_field_model.hpp"

namespace zolt::forcefield {

struct AmberBond {
    double k, r0;  // E = k (r - r0)^2; kcal/mol/Å², Å
};
struct AmberAngle {
    double k, theta0;  // E = k (theta - theta0)^2; kcal/mol/rad², degrees
};
struct AmberLennardJones {
    double r_min_half, epsilon;  // Å, kcal/mol; sigma = 2 r_min_half / 2^(1/6)
};

struct AmberParameterSet {
    std::map<std::string, double> masses;
    std::map<std::array<std::string, 2>, AmberBond> bonds;
    std::map<std::array<std::string, 3>, AmberAngle> angles;
    std::map<std::array<std::string, 4>, std::vector<Cosine>> torsions;  // "X" matches any type
    std::map<std::array<std::string, 4>, Cosine> impropers;             // centre third, "X" wildcards
    std::map<std::string, AmberLennardJones> lennard_jones;

    // Lookups as the AMBER tools match them: an entry or its reverse; for torsions the exact
    // types before the wildcard form X-j-k-X; for impropers the exact types before forms with
    // wildcards in the first, then the first two positions, the outer atoms tried in every order
    // (the first order that matches, of the orders in lexicographic sequence, is returned with
    // the parameter).
    const AmberBond* bond(const std::string& a, const std::string& b) const;
    const AmberAngle* angle(const std::string& a, const std::string& b, const std::string& c) const;
    const std::vector<Cosine>* torsion(const std::array<std::string, 4>& types) const;
    struct ImproperMatch {
        Cosine cosine;
        std::array<std::size_t, 3> outer_order;  // indices into the outer atoms given
    };
    std::optional<ImproperMatch> improper(const std::array<std::string, 3>& outer, const std::string& centre) const;
};

// Reads a main parameter file into `set` (entries replace earlier ones of the same types).
// `source` names the file in messages. Throws zolt::Error "SOURCE, line N: REASON".
void read_amber_parameters(std::string_view text, const std::string& source, AmberParameterSet& set);
// Reads a modification file into `set`, replacing entries of the same types.
void read_frcmod(std::string_view text, const std::string& source, AmberParameterSet& set);

// A modification file reduced to the entries that a parameter set lacks: every mass, bond,
// angle, torsion, improper or Lennard-Jones line whose types `base` has itself (an entry or its
// reverse; an improper's outer types in any order; not through wildcards) is removed, so that
// the base's own parameters stand. Throws zolt::Error for a malformed file, as read_frcmod.
struct FrcmodGaps {
    std::string text;
    std::size_t ignored = 0;  // entry lines removed
};
FrcmodGaps frcmod_gaps(std::string_view text, const std::string& source, const AmberParameterSet& base);

}  // namespace zolt::forcefield
