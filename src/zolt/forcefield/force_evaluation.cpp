// One force evaluation: bonded passes over the bond list and the neighbour lists, the out-of-plane
// restraint of planar centres and the non-bonded pass over the cell list, serially or split into
// tasks with private force arrays that are summed afterwards.
#include <algorithm>

#include <Eigen/Geometry>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/out_of_plane.hpp"
#include "zolt/forcefield/system.hpp"
#include "zolt/forcefield/thread_rule.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::forcefield {
namespace {

using Vec3 = Eigen::Vector3d;

// What one task accumulates: a force per atom and its energy sums. Aligned to a cache line so
// that tasks never write to a line another task writes.
struct alignas(64) TaskResult {
    std::vector<Vec3> forces;
    double bond = 0.0, angle = 0.0, torsion = 0.0, out_of_plane = 0.0, coulomb = 0.0, vdw = 0.0;
};

// Working space of the non-bonded pass: squared distances to one cell's slots, the slots within
// the cutoff of one home atom with their separations, and the boxes of the neighbour cells.
struct PairScratch {
    std::vector<double> dist_sq;
    std::vector<std::size_t> slot;
    std::vector<Vec3> separation;
    std::vector<CellList::Box> boxes;  // of the neighbour cells, in open space
};

// Van der Waals mixing, x = sqrt(x_I x_J) and sqrt(D_I D_J), per pair of parameter rows present.
struct MixingTable {
    std::vector<std::uint32_t> type_of;  // per atom
    std::size_t types = 0;
    std::vector<double> x, root_depth;
    std::vector<char> valid;  // both rows exist

    explicit MixingTable(const std::vector<const UffParams*>& params) {
        std::vector<const UffParams*> rows;
        type_of.reserve(params.size());
        for (const UffParams* p : params) {
            auto it = std::find(rows.begin(), rows.end(), p);
            if (it == rows.end()) it = rows.insert(rows.end(), p);
            type_of.push_back(static_cast<std::uint32_t>(it - rows.begin()));
        }
        types = rows.size();
        x.assign(types * types, 0.0);
        root_depth.assign(types * types, 0.0);
        valid.assign(types * types, 0);
        for (std::size_t a = 0; a < types; ++a) {
            for (std::size_t b = 0; b < types; ++b) {
                if (rows[a] == nullptr || rows[b] == nullptr) continue;
                x[a * types + b] = std::sqrt(rows[a]->vdw_distance * rows[b]->vdw_distance);
                root_depth[a * types + b] = std::sqrt(rows[a]->vdw_depth * rows[b]->vdw_depth);
                valid[a * types + b] = 1;
            }
        }
    }
    std::size_t index(std::size_t i, std::size_t j) const { return type_of[i] * types + type_of[j]; }
};

// Read-only inputs of one evaluation, shared by all tasks.
class ForceKernel {
public:
    // Without `pairs` only the bonded passes run.
    ForceKernel(System& system, double cutoff, bool pairs)
        : pairs_(pairs),
          cell_(system.cell),
          bonds_(system.bonds),
          params_(system.atom_params()),
          adjacency_(system.adjacency()),
          classes_(system.pair_classes()),
          cutoff_sq_(cutoff * cutoff),
          switch_(cutoff * cutoff),
          shift_(CoulombShift::at(cutoff)),
          mixing_(params_) {
        const std::size_t n = system.atoms.size();
        positions_.resize(n);
        charges_.resize(n);
        planar_.resize(n);
        for (std::size_t a = 0; a < n; ++a) {
            positions_[a] = system.atoms[a].position;
            charges_[a] = system.atoms[a].charge;
            planar_[a] = is_planar_type(system.atoms[a].uff_type);
        }
        if (pairs_) cell_list_ = CellList::build(positions_, cell_, cutoff);
    }

    std::size_t atom_count() const { return positions_.size(); }
    std::size_t bond_count() const { return bonds_.size(); }

    void bonds(std::size_t begin, std::size_t end, TaskResult& out) const {
        double energy = 0.0;
        for (std::size_t b = begin; b < end; ++b) {
            const Bond& bond = bonds_[b];
            const Vec3 r = cell_.distance_vector(positions_[bond.i], positions_[bond.j]);
            if (const auto t = calculate_bond(params_[bond.i], params_[bond.j], bond.order, r)) {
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
            const auto nb = adjacency_.of(j);
            for (std::size_t p = 0; p + 1 < nb.size(); ++p) {
                for (std::size_t q = p + 1; q < nb.size(); ++q) {
                    const std::size_t i = nb[p], k = nb[q];
                    const Vec3 d1 = cell_.distance_vector(positions_[i], positions_[j]);
                    const Vec3 d2 = cell_.distance_vector(positions_[k], positions_[j]);
                    if (const auto t = calculate_angle(params_[i], params_[j], params_[k], d1, d2)) {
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
        for (std::size_t b = begin; b < end; ++b) {
            const std::size_t j = bonds_[b].i, k = bonds_[b].j;
            const Vec3 b2 = cell_.distance_vector(positions_[k], positions_[j]);
            for (std::size_t i : adjacency_.of(j)) {
                if (i == k) continue;
                const Vec3 b1 = cell_.distance_vector(positions_[j], positions_[i]);
                for (std::size_t l : adjacency_.of(k)) {
                    if (l == j || l == i) continue;
                    const Vec3 b3 = cell_.distance_vector(positions_[l], positions_[k]);
                    if (const auto t = calculate_torsion(b1, b2, b3, params_[j], params_[k], bonds_[b].order)) {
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
            const auto nb = adjacency_.of(c);
            if (!planar_[c] || nb.size() != 3) continue;
            const Vec3 u = cell_.distance_vector(positions_[nb[0]], positions_[c]);
            const Vec3 s = cell_.distance_vector(positions_[nb[1]], positions_[nb[0]]);
            const Vec3 t = cell_.distance_vector(positions_[nb[2]], positions_[nb[0]]);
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

    std::size_t grid_cell_count() const { return cell_list_.cell_count(); }

    // Non-bonded pairs within the cutoff whose first atom lies in the grid cells [begin, end).
    // With three or more cells per axis each pair of adjacent cells is visited once (the home
    // cell and its 13 forward neighbours) and the separation is taken from the binned positions
    // plus the cell's image shift, which is the minimum image for every pair within the cutoff.
    // Otherwise all surrounding cells are searched for partners p > m, with distance_vector.
    // `marks` holds one zero byte per atom and is left zeroed; `scratch` is working space.
    void nonbonded(std::size_t begin, std::size_t end, TaskResult& out, std::vector<std::uint8_t>& marks,
                   std::vector<CellList::Neighbor>& around, PairScratch& scratch) const {
        const bool half = cell_list_.half_stencil_ready();
        const auto& start = cell_list_.cell_start;
        const double* sx = cell_list_.slot_x.data();
        const double* sy = cell_list_.slot_y.data();
        const double* sz = cell_list_.slot_z.data();
        // One home slot meets at most 14 cells' worth of slots (home cell and 13 neighbours).
        scratch.dist_sq.resize(cell_list_.max_occupancy());
        scratch.slot.resize(14 * cell_list_.max_occupancy());
        scratch.separation.resize(14 * cell_list_.max_occupancy());
        // In open space a neighbour cell whose box lies beyond the cutoff (with a margin far above
        // rounding) holds no partner and is not scanned.
        const bool prune = half && !cell_list_.cell.periodic();
        const double prune_limit = cutoff_sq_ * (1.0 + 1e-6);
        double vdw = 0.0, coulomb = 0.0;  // summed here, added to `out` once
        for (std::size_t home = begin; home < end; ++home) {
            cell_list_.neighbors_of_cell(home, half, around);
            if (prune) {
                scratch.boxes.clear();
                for (const auto& neighbor : around) scratch.boxes.push_back(cell_list_.box_of(neighbor.cell));
            }
            for (std::size_t sm = start[home]; sm < start[home + 1]; ++sm) {
                const std::size_t m = cell_list_.cell_atoms[sm];
                const auto partners = classes_.partners(m);
                for (const auto& p : partners) marks[p.atom] = p.kind;
                Vec3 fm = Vec3::Zero();
                // r = position_m - position_p (minimum image), already within the cutoff.
                const auto pair = [&](std::size_t p, const Vec3& r) {
                    const PairSeparation sep(r);
                    const auto kind = static_cast<PairClasses::Kind>(marks[p]);
                    if (kind == PairClasses::Bonded) return;
                    const std::size_t mix = mixing_.index(m, p);
                    if (mixing_.valid[mix]) {
                        if (const auto t = lj_term(sep, mixing_.x[mix], mixing_.root_depth[mix], switch_,
                                                   PairClasses::scale_of(kind))) {
                            fm += t->force_i;
                            out.forces[p] -= t->force_i;
                            vdw += t->energy;
                        }
                    }
                    if (const auto t = coulomb_term(sep, charges_[m], charges_[p], shift_, 0.5)) {
                        fm += t->force_i;
                        out.forces[p] -= t->force_i;
                        coulomb += t->energy;
                    }
                };
                // Squared distances to the slots [b, e) first (a loop the compiler vectorises), then
                // the slots within the cutoff and their separations gathered without a branch.
                std::size_t hits = 0;
                const auto slots_near = [&](const Vec3& near, std::size_t b, std::size_t e) {
                    const double x = near.x(), y = near.y(), z = near.z();
                    double* d2 = scratch.dist_sq.data();
                    for (std::size_t sp = b; sp < e; ++sp) {
                        const double dx = x - sx[sp], dy = y - sy[sp], dz = z - sz[sp];
                        d2[sp - b] = dx * dx + dy * dy + dz * dz;
                    }
                    std::size_t* hit = scratch.slot.data();
                    Vec3* sep = scratch.separation.data();
                    for (std::size_t sp = b; sp < e; ++sp) {
                        hit[hits] = sp;
                        sep[hits] = near - cell_list_.slot_position(sp);
                        hits += d2[sp - b] < cutoff_sq_ ? 1 : 0;
                    }
                };
                if (half) {
                    // All pairs of m first, then their terms in the same order.
                    const Vec3 own = cell_list_.slot_position(sm);
                    slots_near(own, sm + 1, start[home + 1]);
                    for (std::size_t k = 0; k < around.size(); ++k) {
                        if (prune && scratch.boxes[k].distance_sq(own) > prune_limit) continue;
                        const std::size_t g = around[k].cell;
                        slots_near(own - around[k].shift, start[g], start[g + 1]);
                    }
                    for (std::size_t h = 0; h < hits; ++h) pair(cell_list_.cell_atoms[scratch.slot[h]], scratch.separation[h]);
                } else {
                    for (const auto& neighbor : around) {
                        for (std::size_t sp = start[neighbor.cell]; sp < start[neighbor.cell + 1]; ++sp) {
                            const std::size_t p = cell_list_.cell_atoms[sp];
                            if (p <= m) continue;
                            const Vec3 r = cell_.distance_vector(positions_[m], positions_[p]);
                            if (r.squaredNorm() < cutoff_sq_) pair(p, r);
                        }
                    }
                }
                out.forces[m] += fm;
                for (const auto& p : partners) marks[p.atom] = 0;
            }
        }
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
        std::vector<std::uint8_t> marks(n, 0);
        std::vector<CellList::Neighbor> around;
        PairScratch scratch;
        if (!pairs_) return;
        share(grid_cell_count(), [&](std::size_t b, std::size_t e) { nonbonded(b, e, out, marks, around, scratch); });
    }

private:
    bool pairs_;
    const UnitCell& cell_;
    const std::vector<Bond>& bonds_;
    const std::vector<const UffParams*>& params_;
    const Adjacency& adjacency_;
    const PairClasses& classes_;
    double cutoff_sq_;
    VdwSwitch switch_;
    CoulombShift shift_;
    MixingTable mixing_;
    std::vector<Vec3> positions_;
    std::vector<double> charges_;
    std::vector<char> planar_;
    CellList cell_list_;
};

EnergyTerms finish(const TaskResult& sum) {
    EnergyTerms e;
    e.bond = sum.bond;
    e.angle = sum.angle;
    e.torsion = sum.torsion;
    e.out_of_plane = sum.out_of_plane;
    e.coulomb = sum.coulomb;
    e.vdw = sum.vdw;
    e.total = e.bond + e.angle + e.torsion + e.vdw + e.coulomb;
    return e;
}

}  // namespace

EnergyTerms System::evaluate(double cutoff, std::size_t tasks, bool pairs) {
    const ForceKernel kernel(*this, cutoff, pairs);
    const std::size_t n = atoms.size();
    if (tasks <= 1) {
        TaskResult result;
        kernel.run_share(0, 1, result);
        for (std::size_t a = 0; a < n; ++a) atoms[a].force = result.forces[a];
        return finish(result);
    }

    std::vector<TaskResult> results(tasks);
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
    TaskResult sum;
    for (const TaskResult& r : results) {
        sum.bond += r.bond;
        sum.angle += r.angle;
        sum.torsion += r.torsion;
        sum.out_of_plane += r.out_of_plane;
        sum.coulomb += r.coulomb;
        sum.vdw += r.vdw;
    }
    return finish(sum);
}

EnergyTerms System::compute_forces_serial(double cutoff) { return evaluate(cutoff, 1); }

EnergyTerms System::compute_forces_parallel(double cutoff) {
    const int concurrency = tbb::this_task_arena::max_concurrency();
    return evaluate(cutoff, static_cast<std::size_t>(std::max(concurrency, 1)));
}

EnergyTerms System::compute_bonded_forces(std::size_t num_threads) {
    const std::size_t threads = evaluation_threads(num_threads, atoms.size());
    if (threads <= 1) return evaluate(1.0, 1, false);
    EnergyTerms result;
    util::sized_pool(threads).execute([&] {
        const int concurrency = tbb::this_task_arena::max_concurrency();
        result = evaluate(1.0, static_cast<std::size_t>(std::max(concurrency, 1)), false);
    });
    return result;
}

EnergyTerms System::compute_forces_with_threads(std::size_t num_threads, double cutoff) {
    const std::size_t threads = evaluation_threads(num_threads, atoms.size());
    if (threads <= 1) return compute_forces_serial(cutoff);
    EnergyTerms result;
    util::sized_pool(threads).execute([&] { result = compute_forces_parallel(cutoff); });
    return result;
}

}  // namespace zolt::forcefield
