/*
 * Rewrites Kekulé rings as aromatic in stages that each feed the next. Atoms are first classified
 * by the pi electrons their bonds let them give, then the five- and six-membered cycles through
 * usable atoms are listed once. A loop counts electrons ring by ring, with flags per bond carrying
 * one ring's result to its neighbours. Orders are written back only after the loop, so roles and
 * counts rest on the orders as given.
 */
#include "zolt/forcefield/aromatic_rings.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace zolt::forcefield {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kSmallestRing = 5;
constexpr std::size_t kLargestRing = 6;
constexpr int kAromaticElectrons = 6;

// Orders are floats and match within 0.1: 1.45 passes as 1.5, while 1.3 matches none of 1, 1.5 and
// 2 and so counts as `other` in classify.
bool is_order(float order, float value) { return std::abs(order - value) < 0.1f; }

struct Incidence {
    std::size_t partner;
    std::size_t bond;
};

// What an atom can give to an aromatic ring.
enum class PiRole { None, Electron, LonePair };

struct PiAtom {
    PiRole role = PiRole::None;
    std::size_t double_bond = kNone;  // its one double bond; kNone when it counts through aromatic bonds
};

PiAtom classify(std::uint32_t element, const std::vector<Incidence>& incident, const std::vector<TypedBond>& bonds) {
    if (element != 6 && element != 7 && element != 8 && element != 16) return {};
    std::size_t doubles = 0, aromatic = 0, other = 0;
    PiAtom out;
    for (const Incidence& in : incident) {
        const float order = bonds[in.bond].order;
        if (is_order(order, 2.0f)) {
            ++doubles;
            out.double_bond = in.bond;
        } else if (is_order(order, 1.5f)) {
            ++aromatic;
        } else if (!is_order(order, 1.0f)) {
            ++other;
        }
    }
    if (other > 0 || doubles > 1) return {};
    // An atom with both a double and an aromatic bond keeps `double_bond` set, so its ring must
    // still pass the test on that bond.
    if (doubles == 1 || aromatic > 0) {
        out.role = PiRole::Electron;
        return out;
    }
    const std::size_t n = incident.size();
    // The count covers every listed bond, hydrogens included: a nitrogen with three single bonds
    // gives its pair, one with four gives nothing and keeps its rings out.
    const bool lone_pair = element == 7 ? n <= 3 : element != 6 && n == 2;
    return lone_pair ? PiAtom{PiRole::LonePair, kNone} : PiAtom{};
}

struct Ring {
    std::vector<std::size_t> atoms;
    std::vector<std::size_t> bonds;
};

// Every simple cycle of kSmallestRing..kLargestRing atoms through the eligible atoms, each once:
// it starts at its lowest atom and runs towards the lower of that atom's two ring neighbours.
class RingFinder {
public:
    RingFinder(const std::vector<std::vector<Incidence>>& incident, const std::vector<bool>& eligible)
        : incident_(incident), eligible_(eligible) {}

    std::vector<Ring> find() {
        for (std::size_t start = 0; start < incident_.size(); ++start) {
            if (!eligible_[start]) continue;
            path_ = {start};
            path_bonds_.clear();
            extend(start);
        }
        // The result is moved out, so a finder serves for one call.
        return std::move(rings_);
    }

private:
    // Depth-first search: each call tries the bonds of the path's last atom, either closing the
    // ring or going one atom deeper, and undoes its step afterwards so that the next branch starts
    // from the same path.
    void extend(std::size_t start) {
        const std::size_t last = path_.back();
        for (const Incidence& in : incident_[last]) {
            if (in.partner == start) {
                // The size test also stops a step straight back along the first bond. Of the two
                // directions round a ring one is kept: 0-1-2-3-4 passes as 1 < 4, while 0-4-3-2-1
                // fails.
                if (path_.size() >= kSmallestRing && path_[1] < last) {
                    Ring ring{path_, path_bonds_};
                    ring.bonds.push_back(in.bond);
                    rings_.push_back(std::move(ring));
                }
                continue;
            }
            // Rings through an atom below `start` were already found from that lower atom. A path
            // of six atoms may still close but not grow, which bounds the recursion.
            if (in.partner < start || !eligible_[in.partner] || path_.size() == kLargestRing) continue;
            if (std::find(path_.begin(), path_.end(), in.partner) != path_.end()) continue;
            path_.push_back(in.partner);
            path_bonds_.push_back(in.bond);
            extend(start);
            path_.pop_back();
            path_bonds_.pop_back();
        }
    }

    const std::vector<std::vector<Incidence>>& incident_;
    const std::vector<bool>& eligible_;
    std::vector<std::size_t> path_;
    std::vector<std::size_t> path_bonds_;
    std::vector<Ring> rings_;
};

bool holds_six_pi_electrons(const Ring& ring, const std::vector<PiAtom>& pi, const std::vector<bool>& aromatic_bond) {
    int electrons = 0;
    for (std::size_t atom : ring.atoms) {
        const PiAtom& a = pi[atom];
        if (a.role == PiRole::LonePair) {
            electrons += 2;
            continue;
        }
        // The kNone test must come first, since kNone is no valid index into `aromatic_bond`.
        const bool counts = a.double_bond == kNone || aromatic_bond[a.double_bond] ||
                            std::find(ring.bonds.begin(), ring.bonds.end(), a.double_bond) != ring.bonds.end();
        if (!counts) return false;
        electrons += 1;
    }
    // Benzene gives 6 x 1; a pyrrole ring gives 4 x 1 from its carbons and 2 from nitrogen.
    return electrons == kAromaticElectrons;
}

}  // namespace

void perceive_aromatic_bonds(const std::vector<TypedAtom>& atoms, std::vector<TypedBond>& bonds) {
    const bool any_double = std::any_of(bonds.begin(), bonds.end(), [](const TypedBond& b) { return is_order(b.order, 2.0f); });
    if (!any_double) return;

    std::vector<std::vector<Incidence>> incident(atoms.size());
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        incident[bonds[k].i].push_back({bonds[k].j, k});
        incident[bonds[k].j].push_back({bonds[k].i, k});
    }
    std::vector<PiAtom> pi(atoms.size());
    std::vector<bool> eligible(atoms.size());
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        pi[a] = classify(atoms[a].element, incident[a], bonds);
        eligible[a] = pi[a].role != PiRole::None;
    }
    const std::vector<Ring> rings = RingFinder(incident, eligible).find();

    // A ring fused to an aromatic one may count on double bonds that lie in its neighbour, so
    // rings are tested again until no more are found.
    std::vector<bool> aromatic_bond(bonds.size(), false);
    std::vector<bool> found(rings.size(), false);
    // In naphthalene written with all of one ring's double bonds inside it, the other ring has two
    // atoms whose double bonds lie in the first. If tested first it fails, then passes on the next
    // sweep. The loop ends because every repeat needs a newly found ring and `found` is never
    // cleared.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            if (found[r] || !holds_six_pi_electrons(rings[r], pi, aromatic_bond)) continue;
            found[r] = changed = true;
            for (std::size_t b : rings[r].bonds) aromatic_bond[b] = true;
        }
    }
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        if (aromatic_bond[k]) bonds[k].order = 1.5f;
    }
}

}  // namespace zolt::forcefield
