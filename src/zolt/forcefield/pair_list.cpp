#include "zolt/forcefield/pair_list.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

#include "zolt/forcefield/cell_list.hpp"
#include "zolt/util/error.hpp"

namespace zolt::forcefield {
namespace {

using Vec3 = Eigen::Vector3d;

// The image index of a lattice translation n with components in {-1, 0, 1}.
std::uint8_t image_index(const Vec3& n) {
    return static_cast<std::uint8_t>((n[0] + 1.0) * 9.0 + (n[1] + 1.0) * 3.0 + (n[2] + 1.0));
}
constexpr std::uint8_t kNoTranslation = 13;

// The pairs found by one build task, rows in the order of its grid cells.
struct TaskRows {
    std::vector<std::uint32_t> row_atom;
    std::vector<std::uint32_t> row_length;
    std::vector<std::uint32_t> partner;
    std::vector<std::uint8_t> code;
};

bool wide_enough(const UnitCell& cell, double reach) {
    for (int k = 0; k < 3; ++k) {
        // Distance between opposite faces: 1 / |row k of the inverse|.
        if (!(1.0 / cell.inverse.row(k).norm() >= 2.0 * reach)) return false;
    }
    return true;
}

}  // namespace

bool PairList::still_valid(std::span<const Vec3> positions, const UnitCell& cell, double cutoff,
                           std::uint64_t topology_stamp) {
    if (!built_ || images_ == Images::Rounded || cutoff != cutoff_ || topology_stamp != topology_stamp_ ||
        positions.size() != reference_.size() || cell.kind != cell_.kind || cell.matrix != cell_.matrix) {
        return false;
    }
    const double limit_sq = 0.25 * kSkin * kSkin;
    const bool periodic = cell.periodic();
    for (std::size_t a = 0; a < positions.size(); ++a) {
        const Vec3 moved = periodic ? cell.distance_vector(positions[a], reference_[a]) : Vec3(positions[a] - reference_[a]);
        if (!(moved.squaredNorm() <= limit_sq)) return false;
        set_continuous(a, reference_[a] + moved);
    }
    return true;
}

void PairList::set_continuous(std::size_t atom, const Vec3& p) {
    continuous_[4 * atom] = p.x();
    continuous_[4 * atom + 1] = p.y();
    continuous_[4 * atom + 2] = p.z();
}

bool PairList::update(std::span<const Vec3> positions, const UnitCell& cell, double cutoff,
                      const PairClasses& classes, std::uint64_t topology_stamp, std::size_t tasks) {
    if (still_valid(positions, cell, cutoff, topology_stamp)) return false;
    if (positions.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw InternalFault("the pair list holds at most 2^32 - 1 atoms");
    }
    cell_ = cell;
    cutoff_ = cutoff;
    topology_stamp_ = topology_stamp;
    build(positions, cell, cutoff, classes, std::max<std::size_t>(tasks, 1));
    built_ = true;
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

    reference_.assign(positions.begin(), positions.end());
    if (images_ == Images::Shifted) {
        for (auto& p : reference_) p = cell.wrap_vector(p);
    }
    continuous_.assign(4 * n, 0.0);
    for (std::size_t a = 0; a < n; ++a) set_continuous(a, reference_[a]);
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

    const CellList grid = CellList::build(reference_, cell, reach);
    const bool half = grid.half_stencil_ready();
    const std::size_t cells = grid.cell_count();
    tasks = std::min(tasks, std::max<std::size_t>(cells, 1));
    std::vector<TaskRows> found(tasks);
    tbb::parallel_for(std::size_t{0}, tasks, std::size_t{1}, [&](std::size_t t) {
        TaskRows& out = found[t];
        std::vector<std::uint8_t> marks(n, 0);
        std::vector<CellList::Neighbor> around;
        std::vector<std::size_t> near_cells;
        // Adds p to the row of m when the separation d (minimum image, first minus second) is
        // within reach; `marks` holds m's pair classes.
        const auto consider = [&](std::size_t m, std::size_t p, const Vec3& d) {
            if (!(d.squaredNorm() < reach_sq)) return;
            const auto kind = static_cast<PairClasses::Kind>(marks[p]);
            if (kind == PairClasses::Bonded) return;
            std::uint8_t image = kNoTranslation;
            if (images_ == Images::Shifted) {
                const Vec3 n_mp = cell.inverse * (reference_[m] - reference_[p] - d);
                image = image_index(n_mp.array().round().matrix());
            }
            out.partner.push_back(static_cast<std::uint32_t>(p));
            out.code.push_back(static_cast<std::uint8_t>(image | (kind << kKindShift)));
            ++out.row_length.back();
        };
        const std::size_t first = cells * t / tasks, last = cells * (t + 1) / tasks;
        for (std::size_t home = first; home < last; ++home) {
            if (half) grid.neighbors_of_cell(home, true, around);
            for (std::size_t sm = grid.cell_start[home]; sm < grid.cell_start[home + 1]; ++sm) {
                const std::size_t m = grid.cell_atoms[sm];
                out.row_atom.push_back(static_cast<std::uint32_t>(m));
                out.row_length.push_back(0);
                const auto partners = classes.partners(m);
                for (const auto& q : partners) marks[q.atom] = q.kind;
                if (half) {
                    // The later slots of the home cell and every slot of the 13 forward cells.
                    const Vec3 own = grid.slot_position(sm);
                    for (std::size_t sp = sm + 1; sp < grid.cell_start[home + 1]; ++sp) {
                        consider(m, grid.cell_atoms[sp], own - grid.slot_position(sp));
                    }
                    for (const auto& neighbor : around) {
                        for (std::size_t sp = grid.cell_start[neighbor.cell]; sp < grid.cell_start[neighbor.cell + 1]; ++sp) {
                            consider(m, grid.cell_atoms[sp], own - grid.slot_position(sp) - neighbor.shift);
                        }
                    }
                } else {
                    grid.neighbor_cells(reference_[m], near_cells);
                    for (std::size_t g : near_cells) {
                        for (std::size_t p : grid.atoms_in(g)) {
                            if (p > m) consider(m, p, cell.distance_vector(reference_[m], reference_[p]));
                        }
                    }
                }
                for (const auto& q : partners) marks[q.atom] = 0;
            }
        }
    }, tbb::static_partitioner{});

    row_atom_.clear();
    row_start_.assign(1, 0);
    partner_.clear();
    code_.clear();
    for (const TaskRows& part : found) {
        row_atom_.insert(row_atom_.end(), part.row_atom.begin(), part.row_atom.end());
        for (std::uint32_t length : part.row_length) row_start_.push_back(row_start_.back() + length);
        partner_.insert(partner_.end(), part.partner.begin(), part.partner.end());
        code_.insert(code_.end(), part.code.begin(), part.code.end());
    }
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
