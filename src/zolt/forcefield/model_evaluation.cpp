/*
 * Computes the energies and forces of a force field model by giving each task an even share of
 * every term list and a range of pair rows. All tasks use one constant ModelKernel and write to
 * their own TaskResult, so they need no locks. Bonded terms take their vectors from the kernel and
 * their forces from the per-term functions, while the pair interactions are worked out in the
 * kernel itself. evaluate_model then adds up the shares.
 */
#include "zolt/forcefield/model_evaluation.hpp"

#include <cmath>
#include <numbers>

#include <tbb/parallel_for.h>

#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/model_terms.hpp"
#include "zolt/forcefield/task_result.hpp"

namespace zolt::forcefield {
namespace {

using Vec3 = Eigen::Vector3d;

// Lennard-Jones A = 4 eps s^12 and B = 4 eps s^6 of every pair of atom types.
struct LjTable {
    std::size_t types = 0;
    std::vector<double> a, b;
    // The tables are full squares, so a pair is found at i * types + j in either order. The member
    // types must stay declared before a and b, whose sizes use it.
    explicit LjTable(const ForceFieldModel& model) : types(model.atom_types.size()), a(types * types), b(types * types) {
        for (std::size_t i = 0; i < types; ++i) {
            for (std::size_t j = 0; j < types; ++j) {
                // The twelfth power is the square of s6. For eps 0.1 and sigma 2, s6 is 64, B is
                // 25.6 and A is 1638.4.
                const double eps = model.epsilon(i, j), s6 = std::pow(model.sigma(i, j), 6);
                a[i * types + j] = 4.0 * eps * s6 * s6;
                b[i * types + j] = 4.0 * eps * s6;
            }
        }
    }
};

// The two overloads let one generic lambda in run serve both angle lists.
TermForces<3> term_of(const HarmonicAngle& t, const Vec3& d1, const Vec3& d2) { return harmonic_angle(t, d1, d2); }
TermForces<3> term_of(const FourierAngle& t, const Vec3& d1, const Vec3& d2) { return fourier_angle(t, d1, d2); }

// Holds what all tasks share and nothing that changes during a run. The model, cell, positions and
// pair list are referred to, not owned, so they must outlive the kernel.
class ModelKernel {
public:
    ModelKernel(const ForceFieldModel& model, const UnitCell& cell, std::span<const Vec3> positions,
                const PairList* pair_list, double cutoff)
        : m_(model), cell_(cell), p_(positions), list_(pair_list), cutoff_(cutoff), lj_(model) {
        r_on_ = model.pairs.taper_start * cutoff;
        // A taper_start of 1 means no taper: r_on_ equals the cutoff, which no accepted pair
        // exceeds, and the zero avoids a division by zero. With 0.9 and a cutoff of 10 the taper
        // runs from 9 to 10 and the inverse width is 1.
        inv_width_ = model.pairs.taper_start < 1.0 ? 1.0 / (cutoff - r_on_) : 0.0;
        const Electrostatics::Shift shift = model.electrostatics.shift(cutoff);
        shift_energy_ = shift.energy;
        shift_force_ = shift.force;
    }

    // The vector points from b to a, that is p_a - p_b. The signs expected by the term functions
    // depend on this argument order.
    Vec3 d(std::size_t a, std::size_t b) const { return cell_.distance_vector(p_[a], p_[b]); }

    template <std::size_t N>
    static void add(TaskResult& out, const std::array<std::size_t, N>& atoms, const TermForces<N>& t) {
        for (std::size_t a = 0; a < N; ++a) out.forces[atoms[a]] += t.force[a];
    }

    void run(std::size_t task, std::size_t tasks, TaskResult& out) const {
        // Neighbouring tasks share their bounds, so no term is lost or done twice: ten terms over
        // three tasks give 0-3, 3-6 and 6-10.
        const auto range = [&](std::size_t count) {
            return std::pair{count * task / tasks, count * (task + 1) / tasks};
        };
        // Every task needs an entry for each atom, since its terms may touch any of them.
        out.forces.assign(p_.size(), Vec3::Zero());
        // Each term list split evenly over the tasks; `term` returns the term's forces and the
        // energy sums it adds to.
        const auto pass = [&](const auto& terms, auto&& term) {
            const auto [begin, end] = range(terms.size());
            for (std::size_t t = begin; t < end; ++t) term(terms[t]);
        };
        const auto geometry = [&](const std::array<std::size_t, 4>& a) {
            return dihedral_geometry(d(a[1], a[0]), d(a[2], a[1]), d(a[3], a[2]));
        };
        pass(m_.bonds, [&](const HarmonicBond& term) {
            const auto f = harmonic_bond(term, d(term.atoms[0], term.atoms[1]));
            add(out, term.atoms, f);
            out.bond += f.energy;
        });
        const auto angle = [&](const auto& term) {
            const auto& a = term.atoms;
            const auto f = term_of(term, d(a[0], a[1]), d(a[2], a[1]));
            add(out, a, f);
            out.angle += f.energy;
        };
        pass(m_.harmonic_angles, angle);
        pass(m_.fourier_angles, angle);
        pass(m_.torsions, [&](const PeriodicTorsion& term) {
            const DihedralGeometry g = geometry(term.atoms);
            // Without a defined dihedral angle the term adds neither energy nor force.
            if (!g.valid) return;
            const auto f = cosine_series(term.cosines.data(), term.cosines.size(), g);
            add(out, term.atoms, f);
            out.torsion += f.energy;
        });
        pass(m_.impropers, [&](const PeriodicImproper& term) {
            const DihedralGeometry g = geometry(term.atoms);
            if (!g.valid) return;
            const auto f = cosine_series(&term.cosine, 1, g);
            add(out, term.atoms, f);
            out.torsion += f.energy;
            // The same energy enters both sums, so out_of_plane is a part of torsion and not an
            // addition to it.
            out.out_of_plane += f.energy;
        });
        pass(m_.plane_restraints, [&](const PlaneRestraint& term) {
            const auto& a = term.atoms;
            const auto f = plane_restraint(term, d(a[1], a[0]), d(a[2], a[1]), d(a[3], a[1]));
            add(out, a, f);
            out.torsion += f.energy;
            out.out_of_plane += f.energy;
        });
        if (list_ != nullptr) pairs(task, tasks, out);
    }

private:
    void pairs(std::size_t task, std::size_t tasks, TaskResult& out) const {
        const PairList& list = *list_;
        const double cutoff_sq = cutoff_ * cutoff_;
        const double alpha = m_.electrostatics.alpha;
        const double two_alpha_over_root_pi = 2.0 * alpha / std::sqrt(std::numbers::pi);
        const PairRules& rules = m_.pairs;
        // Indexed by the pair's kind: 0 is an ordinary pair, 1 an excluded one, 2 a 1-3 pair and 3
        // a 1-4 pair. coulomb_scale follows the same order.
        const double lj_scale[4] = {1.0, 0.0, rules.lj_13, rules.lj_14};
        const double factor = m_.electrostatics.factor;
        const double coulomb_scale[4] = {factor, 0.0, factor * rules.coulomb_13, factor * rules.coulomb_14};
        const auto [first, last] = list.rows_of_task(task, tasks);
        double vdw = 0.0, coulomb = 0.0;
        for (std::size_t row = first; row < last; ++row) {
            const std::size_t i = list.row_atom(row);
            const std::size_t ti = m_.type_of[i];
            // The Coulomb constant is folded in here once per row; the model's own factor comes in
            // through coulomb_scale.
            const double qi = kCoulombConstant * m_.charges[i];
            for (std::size_t k = list.row_begin(row); k < list.row_end(row); ++k) {
                const Vec3 r = list.separation(i, k, p_);
                const double r_sq = r.squaredNorm();
                // The lower bound, a distance of 1e-6, keeps coinciding atoms from dividing by
                // zero.
                if (r_sq >= cutoff_sq || r_sq <= 1e-12) continue;
                const std::size_t j = list.partner(k);
                const int kind = list.code(k) >> PairList::kKindShift;
                const double inv_sq = 1.0 / r_sq;
                double f_over_r = 0.0;
                const double sl = lj_scale[kind];
                if (sl != 0.0) {
                    const std::size_t index = ti * lj_.types + m_.type_of[j];
                    const double inv6 = inv_sq * inv_sq * inv_sq;
                    const double a = sl * lj_.a[index] * inv6 * inv6, b = sl * lj_.b[index] * inv6;
                    const double e0 = a - b, f0 = (12.0 * a - 6.0 * b) * inv_sq;  // f0: force over r
                    const double dist = std::sqrt(r_sq);
                    if (dist > r_on_) {
                        const double v = (dist - r_on_) * inv_width_;
                        const double v2 = v * v, v3 = v2 * v, v4 = v3 * v, v5 = v4 * v;
                        // With v going from 0 to 1 the factor falls smoothly from 1 to 0, and its
                        // first and second derivatives vanish at both ends. Halfway, at v = 0.5,
                        // it is 1 - 1.25 + 0.9375 - 0.1875 = 0.5.
                        const double s = 1.0 - 10.0 * v3 + 15.0 * v4 - 6.0 * v5;
                        const double ds = (60.0 * v3 - 30.0 * v2 - 30.0 * v4) * inv_width_;
                        vdw += e0 * s;
                        // The product rule on e0 * s: ds is the derivative by distance, and
                        // dividing by dist matches f0, which is already force over r.
                        f_over_r += f0 * s - e0 * ds / dist;
                    } else {
                        vdw += e0;
                        f_over_r += f0;
                    }
                }
                const double qq = coulomb_scale[kind] * qi * m_.charges[j];
                if (qq != 0.0) {
                    const double dist = std::sqrt(r_sq);
                    const double damped = std::erfc(alpha * dist) / dist;
                    // The linear term adds shift_force_ to the slope of the energy, and the force
                    // below subtracts the same constant. Both must change together for the force
                    // to stay the derivative of the energy.
                    coulomb += qq * (damped - shift_energy_ + shift_force_ * (dist - cutoff_));
                    const double f = qq * ((damped + two_alpha_over_root_pi * std::exp(-alpha * alpha * r_sq)) / dist -
                                           shift_force_);
                    f_over_r += f / dist;
                }
                const Vec3 f = f_over_r * r;
                // Both atoms are served at once and the energy is added in full, so the list must
                // hold each pair only once.
                out.forces[i] += f;
                out.forces[j] -= f;
            }
        }
        out.vdw += vdw;
        out.coulomb += coulomb;
    }

    const ForceFieldModel& m_;
    const UnitCell& cell_;
    std::span<const Vec3> p_;
    const PairList* list_;
    double cutoff_;
    LjTable lj_;
    double shift_energy_ = 0.0, shift_force_ = 0.0;
    double r_on_ = 0.0, inv_width_ = 0.0;  // Lennard-Jones taper
};

}  // namespace

EnergyTerms evaluate_model(const ForceFieldModel& model, const UnitCell& cell, std::span<const Vec3> positions,
                           const PairList* pair_list, double cutoff, std::size_t tasks, std::vector<Vec3>& forces) {
    const ModelKernel kernel(model, cell, positions, pair_list, cutoff);
    // Zero tasks count as one, so shares[0] exists below.
    tasks = std::max<std::size_t>(tasks, 1);
    std::vector<TaskResult> shares(tasks);
    if (tasks == 1) {
        kernel.run(0, 1, shares[0]);
    } else {
        tbb::parallel_for(std::size_t{0}, tasks, std::size_t{1}, [&](std::size_t t) { kernel.run(t, tasks, shares[t]); },
                          tbb::static_partitioner{});
    }
    // The first share's array becomes the result, so sum_energies may rely only on the energies of
    // that share. The others are added in task order, which makes the forces for a given task
    // count independent of thread scheduling.
    forces = std::move(shares[0].forces);
    for (std::size_t t = 1; t < tasks; ++t) {
        for (std::size_t a = 0; a < forces.size(); ++a) forces[a] += shares[t].forces[a];
    }
    return sum_energies(shares);
}

}  // namespace zolt::forcefield
