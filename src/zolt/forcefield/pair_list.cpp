#include "zolt/forcefield/pair_list.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "zolt/model/point_grid.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield {
namespace {

using Vec3 = Eigen::Vector3d;

// The image index of a lattice translation n with components in {-1, 0, 1}.
std::uint8_t image_index(const Vec3& n) {
    return static_cast<std::uint8_t>((n[0] + 1.0) * 9.0 + (n[1] + 1.0) * 3.0 + (n[2] + 1.0));
}
constexpr std::uint8_t kNoTranslation = 13;

// Whether every pair of opposite faces is at least 2 reach apart (false for a singular cell).
bool wide_enough(const UnitCell& cell, double reach) {
    return (plane_spacings(cell.matrix).array() >= 2.0 * reach).all();
}

}  // namespace

bool PairList::still_valid(std::span<const Vec3> positions, const UnitCell& cell, double cutoff,
                           std::uint64_t topology_stamp, std::size_t tasks) {
    if (!built_ || images_ == Images::Rounded || cutoff != cutoff_ || topology_stamp != topology_stamp_ ||
        positions.size() != reference_.size() || cell.kind != cell_.kind || cell.matrix != cell_.matrix) {
        return false;
    }
    const double limit_sq = 0.25 * kSkin * kSkin;
    const bool periodic = cell.periodic();
    // Whether every atom of [begin, end) is still close to where the list was built; refreshes
    // their continuous positions on the way (a rebuild replaces them all).
    const auto close = [&](std::size_t begin, std::size_t end) {
        for (std::size_t a = begin; a < end; ++a) {
            const Vec3 moved =
                periodic ? cell.distance_vector(positions[a], reference_[a]) : Vec3(positions[a] - reference_[a]);
            if (!(moved.squaredNorm() <= limit_sq)) return false;
            set_continuous(local_of_[a], reference_[a] + moved);
        }
        return true;
    };
    const std::size_t n = positions.size();
    constexpr std::size_t kBlock = 8192;
    if (tasks <= 1 || n <= kBlock) return close(0, n);
    std::atomic<bool> all_close{true};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kBlock), [&](const tbb::blocked_range<std::size_t>& r) {
        if (all_close.load(std::memory_order_relaxed) && !close(r.begin(), r.end())) {
            all_close.store(false, std::memory_order_relaxed);
        }
    });
    return all_close.load();
}

void PairList::set_continuous(std::size_t local, const Vec3& p) {
    continuous_[4 * local] = p.x();
    continuous_[4 * local + 1] = p.y();
    continuous_[4 * local + 2] = p.z();
}

bool PairList::update(std::span<const Vec3> positions, const UnitCell& cell, double cutoff,
                      const PairClasses& classes, std::uint64_t topology_stamp, std::size_t tasks) {
    if (still_valid(positions, cell, cutoff, topology_stamp, tasks)) return false;
    if (positions.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw InternalFault("the pair list holds at most 2^32 - 1 atoms");
    }
    cell_ = cell;
    cutoff_ = cutoff;
    topology_stamp_ = topology_stamp;
    build(positions, cell, cutoff, classes, std::max<std::size_t>(tasks, 1));
    built_ = true;
    ++builds_;
    return true;
}

void PairList::build(std::span<const Vec3> positions, const UnitCell& cell, double cutoff,
                     const PairClasses& classes, std::size_t tasks) {
    const std::size_t n = positions.size();
    const bool periodic = cell.periodic();
    images_ = !periodic                             ? Images::None
              : wide_enough(cell, cutoff + kSkin) ? Images::Shifted
                                                    : Images::Rounded;
    const double reach = images_ == Images::Rounded ? cutoff : cutoff + kSkin;
    const double reach_sq = reach * reach;

    // Half-width bins: the 125 bins around a home bin hug the sphere of the reach closer than 27
    // full-width ones would.
    GridSizing sizing;
    sizing.reach = reach;
    sizing.bins_per_reach = 2;
    sizing.max_bins = 4.0 * static_cast<double>(n) + 64.0;
    const PointGrid grid(cell, positions, sizing);
    const bool rounding = cell.periodic() && !grid.shifted_images();
    const double* gx = grid.x();
    const double* gy = grid.y();
    const double* gz = grid.z();

    // Atoms are numbered in the grid's order (bin by bin), so that pairs of neighbouring atoms
    // meet neighbouring memory; atoms the grid leaves out (not finite) come last.
    atom_of_.resize(n);
    local_of_.assign(n, n);
    for (std::size_t s = 0; s < grid.size(); ++s) {
        atom_of_[s] = static_cast<std::uint32_t>(grid.index(s));
        local_of_[grid.index(s)] = static_cast<std::uint32_t>(s);
    }
    for (std::size_t a = 0, next = grid.size(); a < n; ++a) {
        if (local_of_[a] != n) continue;
        atom_of_[next] = static_cast<std::uint32_t>(a);
        local_of_[a] = static_cast<std::uint32_t>(next++);
    }
    // Positions at the build: as binned (wrapped into a periodic cell), so that a pair's
    // translation is that of the grid run it was found in.
    reference_.assign(positions.begin(), positions.end());
    for (std::size_t s = 0; s < grid.size(); ++s) reference_[grid.index(s)] = Vec3(gx[s], gy[s], gz[s]);
    continuous_.assign(4 * n, 0.0);
    for (std::size_t a = 0; a < n; ++a) set_continuous(local_of_[a], reference_[a]);
    shift_x_.assign(27, 0.0);
    shift_y_.assign(27, 0.0);
    shift_z_.assign(27, 0.0);
    if (images_ == Images::Shifted) {
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                for (int k = -1; k <= 1; ++k) {
                    const Vec3 n_ijk(i, j, k);
                    const Vec3 s = cell.matrix * n_ijk;
                    const std::uint8_t id = image_index(n_ijk);
                    shift_x_[id] = s.x();
                    shift_y_[id] = s.y();
                    shift_z_[id] = s.z();
                }
            }
        }
    }

    const std::size_t bins = grid.bin_count();
    tasks = std::min(tasks, std::max<std::size_t>(bins, 1));
    // Task buffers are kept from one build to the next, so that rebuilds reuse their memory.
    if (task_rows_.size() < tasks) task_rows_.resize(tasks);
    std::vector<TaskRows>& found = task_rows_;
    tbb::parallel_for(std::size_t{0}, tasks, std::size_t{1}, [&](std::size_t t) {
        TaskRows& out = found[t];
        out.row_length.clear();
        out.partner.clear();
        out.code.clear();
        std::vector<std::uint8_t> marks(n, 0);
        std::vector<PointGrid::Run> runs;
        std::vector<std::uint8_t> run_image;
        std::vector<std::uint64_t> keyed;
        PointGrid::Batch near;
        PointGrid::BatchDistances near_d2;
        const std::size_t first_bin = bins * t / tasks, last_bin = bins * (t + 1) / tasks;
        for (std::size_t home = first_bin; home < last_bin; ++home) {
            if (grid.bin_begin(home) == grid.bin_end(home)) continue;
            runs.clear();
            run_image.clear();
            grid.for_each_run(home, true, [&](const PointGrid::Run& run) {
                runs.push_back(run);
                const Vec3 n_run = cell.inverse * run.shift;
                run_image.push_back(images_ == Images::Shifted ? image_index(n_run.array().round().matrix()) : kNoTranslation);
            });
            // Each stored point of the home bin with the later points of its own bin and every
            // point of the forward bins: every pair once, from one home bin.
            for (std::size_t a = grid.bin_begin(home); a < grid.bin_end(home); ++a) {
                const std::size_t m = grid.index(a);
                out.row_length.push_back(0);
                const auto partners = classes.partners(m);
                for (const auto& q : partners) marks[q.atom] = q.kind;
                // Each partner keyed as (local number << 8 | code), sorted so that evaluations walk
                // memory forwards.
                keyed.clear();
                const auto keep = [&](std::size_t b, std::uint8_t image, const Vec3& d) {
                    const std::size_t p = grid.index(b);
                    const auto kind = static_cast<PairClasses::Kind>(marks[p]);
                    if (kind == PairClasses::Bonded) return;
                    if (rounding && images_ == Images::Shifted) {
                        const Vec3 n_mp = cell.inverse * (reference_[m] - reference_[p] - d);
                        image = image_index(n_mp.array().round().matrix());
                    }
                    keyed.push_back(static_cast<std::uint64_t>(b) << 8 | static_cast<std::uint64_t>(image | (kind << kKindShift)));
                };
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    const PointGrid::Run& run = runs[r];
                    const Vec3 own(gx[a] - run.shift.x(), gy[a] - run.shift.y(), gz[a] - run.shift.z());
                    const std::size_t first = run.home ? a + 1 : run.first;
                    if (rounding) {
                        for (std::size_t b = first; b < run.last; ++b) {
                            const Vec3 d = cell.distance_vector(Vec3(own.x() - gx[b], own.y() - gy[b], own.z() - gz[b]), Vec3::Zero());
                            if (d.squaredNorm() < reach_sq) keep(b, run_image[r], d);
                        }
                        continue;
                    }
                    for (std::size_t j0 = first; j0 < run.last; j0 += PointGrid::kBatch) {
                        const std::size_t j1 = std::min(j0 + PointGrid::kBatch, run.last);
                        const std::uint32_t count = grid.gather_within(own.x(), own.y(), own.z(), j0, j1, reach_sq, near, near_d2);
                        for (std::uint32_t k = 0; k < count; ++k) keep(near[k], run_image[r], Vec3::Zero());
                    }
                }
                for (const auto& q : partners) marks[q.atom] = 0;
                std::sort(keyed.begin(), keyed.end());
                out.row_length.back() = static_cast<std::uint32_t>(keyed.size());
                for (const std::uint64_t key : keyed) {
                    out.partner.push_back(static_cast<std::uint32_t>(key >> 8));
                    out.code.push_back(static_cast<std::uint8_t>(key & 0xff));
                }
            }
        }
    }, tbb::static_partitioner{});

    // Rows in local order: the tasks' rows follow the grid's slots; left-out atoms have none.
    row_start_.assign(1, 0);
    partner_.clear();
    code_.clear();
    for (std::size_t t = 0; t < tasks; ++t) {
        const TaskRows& part = found[t];
        for (std::uint32_t length : part.row_length) row_start_.push_back(row_start_.back() + length);
        partner_.insert(partner_.end(), part.partner.begin(), part.partner.end());
        code_.insert(code_.end(), part.code.begin(), part.code.end());
    }
    row_start_.resize(n + 1, row_start_.back());
}

std::pair<std::size_t, std::size_t> PairList::rows_of_task(std::size_t task, std::size_t tasks) const {
    const auto boundary = [&](std::size_t t) -> std::size_t {
        if (t == 0) return 0;
        if (t >= tasks) return row_count();
        const std::size_t target = pair_count() * t / tasks;
        // The first row that starts at or after the target share of pairs.
        return static_cast<std::size_t>(std::lower_bound(row_start_.begin(), row_start_.end() - 1, target) -
                                        row_start_.begin());
    };
    return {boundary(task), boundary(task + 1)};
}

}  // namespace zolt::forcefield
