// One force evaluation: bonded passes over the bond list and the neighbour lists, the out-of-plane
// restraint of planar centres and the non-bonded pass over the cell list, serially or split into
// tasks with private force arrays that are summed afterwards.
#include <algorithm>
#include <span>

#include <Eigen/Geometry>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "zolt/forcefield/bonded_constants.hpp"
#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/mixing_table.hpp"
#include "zolt/forcefield/model_evaluation.hpp"
#include "zolt/forcefield/out_of_plane.hpp"
#include "zolt/forcefield/pair_batch.hpp"
#include "zolt/forcefield/task_result.hpp"
#include "zolt/forcefield/typed_system.hpp"
#include "zolt/forcefield/evaluation_threads.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::forcefield {
namespace {

using Vec3 = Eigen::Vector3d;

// Working space of the non-bonded pass: a batch of pairs within the cutoff and their data.
struct PairScratch {
    static constexpr std::size_t kBatch = 512;
    std::vector<std::uint32_t> first, second;  // the atoms of each pair (local numbers)
    std::vector<std::uint8_t> code;  // as in the pair list
    PairBatch batch;
    std::vector<Vec3> forces;  // by local number
    std::size_t capacity() const { return first.size(); }
    // Room for a batch and for one row of `count` pairs beyond it.
    void reserve(std::size_t count) {
        const std::size_t size = kBatch + count;
        if (first.size() >= size) return;
        first.resize(size);
        second.resize(size);
        code.resize(size);
        batch.reserve(size);
    }
};

// What an evaluation reads from its system, brought up to date before the kernel is made.
struct KernelInputs {
    const UnitCell& cell;
    const std::vector<TypedAtom>& atoms;
    const std::vector<TypedBond>& bonds;
    const Adjacency& adjacency;
    const BondedConstants& constants;
    const std::vector<char>& planar;
    const MixingTable& mixing;
};

// Read-only inputs of one evaluation, shared by all tasks.
class ForceKernel {
public:
    // Without a pair list only the bonded passes run. The derived arrays (bond vectors, the
    // pair list's per-atom data) are filled by prepare before any pass runs.
    ForceKernel(const KernelInputs& in, std::span<const Vec3> positions, double cutoff, const PairList* pair_list)
        : pair_list_(pair_list),
          in_(in),
          cutoff_sq_(cutoff * cutoff),
          switch_(cutoff * cutoff),
          shift_(CoulombShift::at(cutoff)),
          positions_(positions) {
        if (pair_list_ != nullptr) {
            local_charge_.resize(positions_.size());
            local_coulomb_charge_.resize(positions_.size());
            local_type_.resize(positions_.size());
        }
        bond_vectors_.resize(in_.bonds.size());
    }

    // The share [task / tasks] of the bond vectors and of the per-atom data of the pair list.
    void prepare(std::size_t task, std::size_t tasks) {
        const std::size_t nb = in_.bonds.size();
        for (std::size_t b = nb * task / tasks, end = nb * (task + 1) / tasks; b < end; ++b) {
            bond_vectors_[b] = in_.cell.distance_vector(positions_[in_.bonds[b].j], positions_[in_.bonds[b].i]);
        }
        if (pair_list_ == nullptr) return;
        const std::uint32_t* atom_of = pair_list_->atom_of_local();
        const std::size_t n = positions_.size();
        for (std::size_t l = n * task / tasks, end = n * (task + 1) / tasks; l < end; ++l) {
            // Charges below 1e-12 in magnitude take no part in the Coulomb term.
            const double q = in_.atoms[atom_of[l]].charge;
            local_charge_[l] = std::abs(q) < 1e-12 ? 0.0 : q;
            local_coulomb_charge_[l] = kCoulombConstant * local_charge_[l];
            local_type_[l] = in_.mixing.type_of[atom_of[l]];
        }
    }

    std::size_t atom_count() const { return positions_.size(); }

    // The minimum-image vector from `centre` to its neighbour at `slot` of the adjacency list,
    // read off the bond vectors (negation is exact, so either direction of a bond gives what
    // distance_vector gives).
    Vec3 to_neighbour(std::size_t centre, std::size_t slot) const {
        const std::size_t b = in_.adjacency.bonds_of(centre)[slot];
        return in_.bonds[b].i == centre ? bond_vectors_[b] : Vec3(-bond_vectors_[b]);
    }
    std::size_t bond_count() const { return in_.bonds.size(); }

    void bonds(std::size_t begin, std::size_t end, TaskResult& out) const {
        double energy = 0.0;
        for (std::size_t b = begin; b < end; ++b) {
            const TypedBond& bond = in_.bonds[b];
            const auto& c = in_.constants.bonds[b];
            if (!c) continue;
            const Vec3 r = -bond_vectors_[b];
            if (const auto t = bond_term(c->r0, c->k, r)) {
                out.forces[bond.i] += t->force_i;
                out.forces[bond.j] -= t->force_i;
                energy += t->energy;
            }
        }
        out.bond += energy;
    }

    void angles(std::size_t begin, std::size_t end, TaskResult& out) const {
        double energy = 0.0;
        for (std::size_t j = begin; j < end; ++j) {
            const auto nb = in_.adjacency.of(j);
            std::size_t slot = in_.constants.angle_start[j];
            for (std::size_t p = 0; p + 1 < nb.size(); ++p) {
                for (std::size_t q = p + 1; q < nb.size(); ++q) {
                    const auto& c = in_.constants.angles[slot++];
                    if (!c) continue;
                    const std::size_t i = nb[p], k = nb[q];
                    const Vec3 d1 = to_neighbour(j, p);
                    const Vec3 d2 = to_neighbour(j, q);
                    if (const auto t = angle_term(*c, d1, d2)) {
                        out.forces[i] += t->force_i;
                        out.forces[j] += t->force_j;
                        out.forces[k] += t->force_k;
                        energy += t->energy;
                    }
                }
            }
        }
        out.angle += energy;
    }

    void torsions(std::size_t begin, std::size_t end, TaskResult& out) const {
        double energy = 0.0;
        std::vector<TorsionArm> arms_l;  // of the atoms around k, in adjacency order
        for (std::size_t b = begin; b < end; ++b) {
            const std::size_t j = in_.bonds[b].i, k = in_.bonds[b].j;
            if (!in_.constants.barriers[b]) continue;
            const TorsionBarrier barrier = *in_.constants.barriers[b];
            const auto around_j = in_.adjacency.of(j), around_k = in_.adjacency.of(k);
            // A torsion needs an atom besides k around j and one besides j around k.
            if (around_j.size() < 2 || around_k.size() < 2) continue;
            const TorsionAxis axis(bond_vectors_[b]);
            arms_l.resize(around_k.size());
            for (std::size_t sl = 0; sl < around_k.size(); ++sl) {
                if (around_k[sl] != j) arms_l[sl] = torsion_arm_l(to_neighbour(k, sl), axis);
            }
            for (std::size_t si = 0; si < around_j.size(); ++si) {
                const std::size_t i = around_j[si];
                if (i == k) continue;
                const TorsionArm arm_i = torsion_arm_i(-to_neighbour(j, si), axis);
                for (std::size_t sl = 0; sl < around_k.size(); ++sl) {
                    const std::size_t l = around_k[sl];
                    if (l == j || l == i) continue;
                    if (const auto t = torsion_term(arm_i, axis, arms_l[sl], barrier)) {
                        out.forces[i] += t->force_i;
                        out.forces[j] += t->force_j;
                        out.forces[k] += t->force_k;
                        out.forces[l] += t->force_l;
                        energy += t->energy;
                    }
                }
            }
        }
        out.torsion += energy;
    }

    void out_of_plane(std::size_t begin, std::size_t end, TaskResult& out) const {
        double energy = 0.0;
        for (std::size_t c = begin; c < end; ++c) {
            const auto nb = in_.adjacency.of(c);
            if (!in_.planar[c] || nb.size() != 3) continue;
            const Vec3 u = to_neighbour(c, 0);
            const Vec3 s = in_.cell.distance_vector(positions_[nb[1]], positions_[nb[0]]);
            const Vec3 t = in_.cell.distance_vector(positions_[nb[2]], positions_[nb[0]]);
            const Vec3 w = s.cross(t);
            if (w.squaredNorm() < 1e-9) continue;
            const Vec3 normal = w / w.norm();
            const double h = normal.dot(u);  // signed distance of the centre from the plane
            energy += 0.5 * kPlaneForceConstant * h * h;
            const Vec3 f = kPlaneForceConstant * h * normal;
            out.forces[c] += f;
            for (std::size_t a : nb) out.forces[a] += kPlaneReaction * f;
        }
        out.torsion += energy;
        out.out_of_plane += energy;
    }

    // Non-bonded pairs of the pair list rows [begin, end): the pairs within the cutoff are
    // gathered (a loop without branches) into batches of a few hundred, whose terms are then
    // computed together and their forces added.
    void nonbonded(std::size_t begin, std::size_t end, TaskResult& out, PairScratch& scratch) const {
        const PairList& list = *pair_list_;
        // Rows, partners and the arrays below go by the list's local numbers.
        const std::uint32_t* partner = list.local_partners();
        const std::uint32_t* atom_of = list.atom_of_local();
        const std::uint8_t* code = list.codes();
        const double* u = list.continuous();
        const double* tx = list.translation_x();
        const double* ty = list.translation_y();
        const double* tz = list.translation_z();
        const bool rounded = list.images() == PairList::Images::Rounded;
        PairBatch& batch = scratch.batch;
        double vdw = 0.0, coulomb = 0.0;  // summed here, added to `out` once
        std::size_t hits = 0;
        const double kind_scale[4] = {PairClasses::scale_of(PairClasses::Ordinary), 0.0,
                                      PairClasses::scale_of(PairClasses::OneThree),
                                      PairClasses::scale_of(PairClasses::OneFour)};
        const auto flush = [&] {
            for (std::size_t h = 0; h < hits; ++h) {
                const std::size_t m = scratch.first[h], p = scratch.second[h];
                const MixingTable::Entry& mix = in_.mixing.entry(local_type_[m], local_type_[p]);
                batch.x[h] = mix.x;
                batch.inv_close[h] = mix.inv_close;
                batch.depth[h] = kind_scale[scratch.code[h] >> PairList::kKindShift] * mix.root_depth;
                batch.charge_product[h] = local_coulomb_charge_[m] * local_charge_[p] * 0.5;
            }
            batch.compute(hits, switch_, shift_);
            // Pairs come in runs of one first atom, whose force is summed on the side.
            Vec3* forces = scratch.forces.data();
            const std::uint32_t* firsts = scratch.first.data();
            const std::uint32_t* seconds = scratch.second.data();
            const double* bx = batch.rx.data();
            const double* by = batch.ry.data();
            const double* bz = batch.rz.data();
            const double* scale = batch.force_over_r.data();
            const double* e_vdw = batch.vdw.data();
            const double* e_coulomb = batch.coulomb.data();
            std::size_t h = 0;
            while (h < hits) {
                const std::uint32_t m = firsts[h];
                Vec3 fm = Vec3::Zero();
                for (; h < hits && firsts[h] == m; ++h) {
                    const Vec3 f = Vec3(bx[h], by[h], bz[h]) * scale[h];
                    fm += f;
                    forces[seconds[h]] -= f;
                    vdw += e_vdw[h];
                    coulomb += e_coulomb[h];
                }
                forces[m] += fm;
            }
            hits = 0;
        };
        for (std::size_t row = begin; row < end; ++row) {
            const std::size_t m = row;
            const std::size_t first = list.row_begin(row), count = list.row_end(row) - first;
            if (hits + count > scratch.capacity()) flush();
            scratch.reserve(count);
            std::uint32_t* firsts = scratch.first.data();
            std::uint32_t* seconds = scratch.second.data();
            std::uint8_t* codes = scratch.code.data();
            double* bx = batch.rx.data();
            double* by = batch.ry.data();
            double* bz = batch.rz.data();
            const auto keep = [&](std::size_t k, double dx, double dy, double dz) {
                firsts[hits] = static_cast<std::uint32_t>(m);
                seconds[hits] = partner[k];
                codes[hits] = code[k];
                bx[hits] = dx;
                by[hits] = dy;
                bz[hits] = dz;
                hits += dx * dx + dy * dy + dz * dz < cutoff_sq_ ? 1 : 0;
            };
            if (rounded) {
                for (std::size_t k = first; k < first + count; ++k) {
                    const Vec3 r = in_.cell.distance_vector(positions_[atom_of[m]], positions_[atom_of[partner[k]]]);
                    keep(k, r.x(), r.y(), r.z());
                }
            } else {
                const double xm = u[4 * m], ym = u[4 * m + 1], zm = u[4 * m + 2];
                for (std::size_t k = first; k < first + count; ++k) {
                    const std::uint32_t p = partner[k];
                    const std::uint8_t image = code[k] & PairList::kImageMask;
                    const double* up = u + 4 * static_cast<std::size_t>(p);
                    keep(k, xm - up[0] - tx[image], ym - up[1] - ty[image], zm - up[2] - tz[image]);
                }
            }
        }
        flush();
        for (std::size_t l = 0; l < scratch.forces.size(); ++l) out.forces[atom_of[l]] += scratch.forces[l];
        out.vdw += vdw;
        out.coulomb += coulomb;
    }

    // All passes over the share [task / tasks] of every item list.
    void run_share(std::size_t task, std::size_t tasks, TaskResult& out) const {
        const auto share = [&](std::size_t count, auto&& pass) {
            pass(count * task / tasks, count * (task + 1) / tasks);
        };
        const std::size_t n = atom_count();
        out.forces.assign(n, Vec3::Zero());
        share(bond_count(), [&](std::size_t b, std::size_t e) { bonds(b, e, out); });
        share(n, [&](std::size_t b, std::size_t e) { angles(b, e, out); });
        share(bond_count(), [&](std::size_t b, std::size_t e) { torsions(b, e, out); });
        share(n, [&](std::size_t b, std::size_t e) { out_of_plane(b, e, out); });
        if (pair_list_ == nullptr) return;
        PairScratch scratch;
        scratch.forces.assign(n, Vec3::Zero());
        const auto [first, last] = pair_list_->rows_of_task(task, tasks);
        nonbonded(first, last, out, scratch);
    }

private:
    const PairList* pair_list_;
    KernelInputs in_;
    double cutoff_sq_;
    VdwSwitch switch_;
    CoulombShift shift_;
    std::span<const Vec3> positions_;
    // By the pair list's local numbers: q, 332.0637 q and the mixing type.
    std::vector<double> local_charge_, local_coulomb_charge_;
    std::vector<std::uint32_t> local_type_;
    std::vector<Vec3> bond_vectors_;  // distance_vector(position_j, position_i) of each bond i-j
};

}  // namespace

EnergyTerms TypedSystem::evaluate(double cutoff, std::size_t tasks, bool pairs) {
    std::vector<Vec3> positions(atoms.size());
    for (std::size_t a = 0; a < atoms.size(); ++a) positions[a] = atoms[a].position;
    refresh_topology();
    if (pairs) pair_list_.update(positions, cell, cutoff, pair_classes_, topology_stamp_, tasks);
    if (model) {
        if (model->atom_count() != atoms.size()) throw InternalFault("force-field model and system differ in atom count");
        std::vector<Vec3> forces;
        const EnergyTerms e = evaluate_model(*model, cell, positions, pairs ? &pair_list_ : nullptr, cutoff, tasks, forces);
        for (std::size_t a = 0; a < atoms.size(); ++a) atoms[a].force = forces[a];
        return e;
    }
    // One pass over the labels serves every table the kernel reads.
    refresh_params();
    refresh_constants();
    refresh_mixing();
    ForceKernel kernel({cell, atoms, bonds, adjacency_, bonded_constants_, planar_, mixing_}, positions, cutoff,
                       pairs ? &pair_list_ : nullptr);
    const std::size_t n = atoms.size();
    if (tasks <= 1) {
        std::vector<TaskResult> result(1);
        kernel.prepare(0, 1);
        kernel.run_share(0, 1, result[0]);
        for (std::size_t a = 0; a < n; ++a) atoms[a].force = result[0].forces[a];
        return sum_energies(result);
    }

    std::vector<TaskResult> results(tasks);
    tbb::parallel_for(std::size_t{0}, tasks, std::size_t{1}, [&](std::size_t t) { kernel.prepare(t, tasks); },
                      tbb::static_partitioner{});
    tbb::parallel_for(std::size_t{0}, tasks, std::size_t{1},
                      [&](std::size_t t) { kernel.run_share(t, tasks, results[t]); }, tbb::static_partitioner{});
    // Sum the task arrays atom by atom, in task order.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t a = range.begin(); a < range.end(); ++a) {
            Vec3 f = results[0].forces[a];
            for (std::size_t t = 1; t < tasks; ++t) f += results[t].forces[a];
            atoms[a].force = f;
        }
    });
    return sum_energies(results);
}

EnergyTerms TypedSystem::compute_forces_serial(double cutoff) { return evaluate(cutoff, 1); }

EnergyTerms TypedSystem::compute_forces_parallel(double cutoff) {
    const int concurrency = tbb::this_task_arena::max_concurrency();
    return evaluate(cutoff, static_cast<std::size_t>(std::max(concurrency, 1)));
}

EnergyTerms TypedSystem::compute_bonded_forces(std::size_t num_threads) {
    const std::size_t threads = evaluation_threads(num_threads, atoms.size());
    if (threads <= 1) return evaluate(1.0, 1, false);
    EnergyTerms result;
    util::sized_pool(threads).execute([&] {
        const int concurrency = tbb::this_task_arena::max_concurrency();
        result = evaluate(1.0, static_cast<std::size_t>(std::max(concurrency, 1)), false);
    });
    return result;
}

EnergyTerms TypedSystem::compute_forces_with_threads(std::size_t num_threads, double cutoff) {
    const std::size_t threads = evaluation_threads(num_threads, atoms.size());
    if (threads <= 1) return compute_forces_serial(cutoff);
    EnergyTerms result;
    util::sized_pool(threads).execute([&] { result = compute_forces_parallel(cutoff); });
    return result;
}

}  // namespace zolt::forcefield
