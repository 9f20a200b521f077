#include "zolt/assembly/chain_walk.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include <Eigen/Geometry>
#include <fmt/format.h>

#include "zolt/model/contacts.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/quaternion.hpp"
#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

using Vec3 = Eigen::Vector3d;
using construct::CopyFrame;

constexpr double kTemperatureEnergy = 0.6;   // kT at 300 K, kcal/mol
constexpr double kGaucheEnergy = 0.5;        // above trans, kcal/mol
constexpr double kTorsionJitter = 15.0;      // degrees
constexpr int kStartRounds = 40;
constexpr int kStartTrials = 8;
constexpr std::size_t kMaxRestarts = 8;
constexpr std::size_t kBackOffsPerMonomer = 4;
constexpr std::size_t kBaseBackOffs = 40;
constexpr std::size_t kUnreached = std::numeric_limits<std::size_t>::max();

std::vector<std::size_t> bonds_from(const MoleculeTemplate& monomer, std::size_t start) {
    std::vector<std::vector<std::size_t>> neighbours(monomer.atoms.size());
    for (const Bond& b : monomer.bonds) {
        neighbours[b.i].push_back(b.j);
        neighbours[b.j].push_back(b.i);
    }
    std::vector<std::size_t> depth(monomer.atoms.size(), kUnreached);
    std::deque<std::size_t> queue{start};
    depth[start] = 0;
    while (!queue.empty()) {
        const std::size_t a = queue.front();
        queue.pop_front();
        for (std::size_t b : neighbours[a]) {
            if (depth[b] != kUnreached) continue;
            depth[b] = depth[a] + 1;
            queue.push_back(b);
        }
    }
    return depth;
}

// One candidate placement of a copy.
struct Trial {
    CopyFrame frame;
    const ChainRecipe::Shape* shape = nullptr;
    double energy = 0.0;  // overlap penalty plus torsion energy
    double closest_heavy = 1e9;
};

// Draws one trial with probability proportional to exp(-energy / kT); none when empty.
const Trial* rosenbluth_pick(const std::vector<Trial>& trials) {
    if (trials.empty()) return nullptr;
    double lowest = trials.front().energy;
    for (const Trial& t : trials) lowest = std::min(lowest, t.energy);
    double sum = 0.0;
    std::vector<double> weights;
    weights.reserve(trials.size());
    for (const Trial& t : trials) {
        weights.push_back(std::exp(-(t.energy - lowest) / kTemperatureEnergy));
        sum += weights.back();
    }
    double pick = util::uniform01() * sum;
    for (std::size_t k = 0; k < trials.size(); ++k) {
        pick -= weights[k];
        if (pick < 0.0) return &trials[k];
    }
    return &trials.back();
}

// The growth of one chain: the placed copies and their bookkeeping.
class Walk {
public:
    Walk(CellOccupancy& occupancy, const ChainRecipe& recipe, const construct::ChainLayout& layout,
         std::uint64_t molecule)
        : occupancy_(occupancy),
          recipe_(recipe),
          layout_(layout),
          molecule_(molecule),
          degree_(layout.index_of.size()),
          frames_(degree_),
          shapes_(degree_, nullptr),
          marks_(degree_ + 1, 0),
          positions_(layout.chain.atoms.size(), Vec3::Zero()) {}

    // Grows the whole chain from a fresh start; false when the back-off budget runs out (the
    // occupancy is then as it was before).
    bool grow(WalkStats& stats) {
        const std::size_t start = occupancy_.size();
        if (!place_first(stats)) return false;
        const std::size_t budget = kBaseBackOffs + kBackOffsPerMonomer * degree_;
        std::size_t back_offs = 0;
        std::size_t k = 1;
        while (k < degree_) {
            if (place_next(k, stats)) {
                ++k;
                continue;
            }
            if (++back_offs > budget) {
                occupancy_.truncate(start);
                return false;
            }
            ++stats.back_offs;
            // Copies target ... k - 1 leave; copy k was never placed.
            const std::size_t steps = 1 + back_offs % 4;
            const std::size_t target = k > steps ? k - steps : 1;
            if (target < k) occupancy_.truncate(marks_[target]);
            k = target;
        }
        return true;
    }

    const std::vector<Vec3>& positions() const { return positions_; }

private:
    const std::vector<ChainRecipe::Shape>& shapes_for(std::size_t k) const {
        const bool mirrored = layout_.mirrored[k] && !recipe_.shapes[1].empty();
        return recipe_.shapes[mirrored ? 1 : 0];
    }

    // Scores the kept atoms of copy k placed with `trial.frame`; false when blocked.
    bool score(std::size_t k, Trial& trial) const {
        const auto& index_of = layout_.index_of[k];
        const auto& local = trial.shape->positions;
        Overlap overlap;
        for (std::size_t i = 0; i < local.size() && !overlap.blocked; ++i) {
            if (index_of[i] == construct::kAbsentAtom) continue;
            const auto skip = [&](const CellOccupancy::Owner& o) {
                if (o.molecule != molecule_ || o.copy >= k) return false;
                const std::size_t gap = k - o.copy;
                const std::size_t bonds =
                    recipe_.to_tail[o.monomer_atom] + gap + (gap - 1) * recipe_.backbone_bonds + recipe_.to_head[i];
                return bonds <= kBondedSeparation;
            };
            occupancy_.score(trial.frame.apply(local[i]), recipe_.heavy[i], skip, overlap);
        }
        // Look one step ahead: the next copy's head goes where this copy's tail leaving atom
        // points, so a trial that leaves no room for it is a dead end.
        if (k + 1 < degree_ && recipe_.unit.tail_leaving && !overlap.blocked) {
            const Vec3 tail = trial.frame.apply(local[recipe_.unit.tail]);
            const Vec3 out = trial.frame.apply(local[*recipe_.unit.tail_leaving]) - tail;
            if (out.norm() > 1e-9) {
                const Vec3 next_head = tail + recipe_.unit.link_length * out.normalized();
                const auto skip = [&](const CellOccupancy::Owner& o) {
                    if (o.molecule != molecule_ || o.copy > k) return false;
                    const std::size_t gap = k + 1 - o.copy;
                    return recipe_.to_tail[o.monomer_atom] + gap + (gap - 1) * recipe_.backbone_bonds <= kBondedSeparation;
                };
                Overlap ahead;
                occupancy_.score(next_head, true, skip, ahead);
                overlap.blocked = ahead.blocked;
                overlap.penalty += ahead.penalty;
            }
        }
        trial.energy += overlap.penalty;
        trial.closest_heavy = overlap.closest_heavy;
        return !overlap.blocked;
    }

    void commit(std::size_t k, const Trial& trial, WalkStats& stats) {
        marks_[k] = occupancy_.size();
        frames_[k] = trial.frame;
        shapes_[k] = &trial.shape->positions;
        const auto& index_of = layout_.index_of[k];
        for (std::size_t i = 0; i < index_of.size(); ++i) {
            if (index_of[i] == construct::kAbsentAtom) continue;
            const Vec3 p = trial.frame.apply(trial.shape->positions[i]);
            positions_[index_of[i]] = p;
            occupancy_.add(p, CellOccupancy::Owner{molecule_, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i),
                                                   static_cast<bool>(recipe_.heavy[i])});
        }
        stats.closest_heavy = std::min(stats.closest_heavy, trial.closest_heavy);
    }

    bool place_first(WalkStats& stats) {
        const auto& shapes = shapes_for(0);
        std::vector<Trial> trials;
        for (int round = 0; round < kStartRounds; ++round) {
            trials.clear();
            for (int t = 0; t < kStartTrials; ++t) {
                Trial trial;
                trial.shape = &shapes[util::uniform_index(shapes.size())];
                const util::Quaternion q = util::random_quaternion().normalized();
                Vec3 centre = Vec3::Zero();
                for (const Vec3& p : trial.shape->positions) centre += p;
                centre /= static_cast<double>(trial.shape->positions.size());
                trial.frame.rotation = Eigen::Quaterniond(q.w, q.x, q.y, q.z).toRotationMatrix();
                trial.frame.shift = occupancy_.random_point() - trial.frame.rotation * centre;
                trial.energy = trial.shape->energy;
                if (score(0, trial)) trials.push_back(trial);
            }
            if (const Trial* chosen = rosenbluth_pick(trials)) {
                commit(0, *chosen, stats);
                return true;
            }
        }
        return false;
    }

    bool place_next(std::size_t k, WalkStats& stats) {
        const auto& shapes = shapes_for(k);
        std::vector<Trial> trials;
        for (double torsion : {construct::kTrans, construct::kGauchePlus, construct::kGaucheMinus}) {
            for (const auto& shape : shapes) {
                Trial trial;
                trial.shape = &shape;
                const double jitter = util::uniform(-kTorsionJitter, kTorsionJitter);
                trial.frame = recipe_.unit.next_frame(frames_[k - 1], *shapes_[k - 1], shape.positions, torsion + jitter);
                trial.energy = shape.energy + (torsion == construct::kTrans ? 0.0 : kGaucheEnergy);
                if (score(k, trial)) trials.push_back(trial);
            }
        }
        const Trial* chosen = rosenbluth_pick(trials);
        if (chosen == nullptr) return false;
        commit(k, *chosen, stats);
        return true;
    }

    CellOccupancy& occupancy_;
    const ChainRecipe& recipe_;
    const construct::ChainLayout& layout_;
    std::uint64_t molecule_;
    std::size_t degree_;
    std::vector<CopyFrame> frames_;
    std::vector<const std::vector<Vec3>*> shapes_;
    std::vector<std::size_t> marks_;  // occupancy size before each copy
    std::vector<Vec3> positions_;
};

std::vector<ChainRecipe::Shape> conformations(const construct::MonomerUnit& unit, const std::vector<Vec3>& base) {
    std::vector<ChainRecipe::Shape> out;
    if (base.empty()) return out;
    out.push_back({base, 0.0});
    const std::vector<double> all_trans(unit.rotatable.size(), construct::kTrans);
    for (std::size_t r = 0; r < unit.rotatable.size(); ++r) {
        for (double gauche : {construct::kGauchePlus, construct::kGaucheMinus}) {
            std::vector<double> torsions = all_trans;
            torsions[r] = gauche;
            out.push_back({unit.with_torsions(base, torsions), kGaucheEnergy});
        }
    }
    return out;
}

}  // namespace

ChainRecipe ChainRecipe::from(const MoleculeTemplate& monomer, const construct::PolymerParams& params) {
    ChainRecipe recipe;
    recipe.unit = construct::MonomerUnit::from(monomer, params);
    recipe.heavy.reserve(monomer.atoms.size());
    for (const Atom& a : monomer.atoms) recipe.heavy.push_back(a.element != "H" && a.element != "R");
    recipe.to_head = bonds_from(monomer, recipe.unit.head);
    recipe.to_tail = bonds_from(monomer, recipe.unit.tail);
    recipe.backbone_bonds = recipe.to_head[recipe.unit.tail] == kUnreached ? 0 : recipe.to_head[recipe.unit.tail];
    recipe.shapes[0] = conformations(recipe.unit, recipe.unit.zigzag);
    recipe.shapes[1] = conformations(recipe.unit, recipe.unit.mirrored);
    return recipe;
}

std::vector<Vec3> walk_chain(CellOccupancy& occupancy, const ChainRecipe& recipe, const construct::ChainLayout& layout,
                             std::uint64_t molecule, const std::string& name, WalkStats& stats) {
    for (std::size_t attempt = 0; attempt <= kMaxRestarts; ++attempt) {
        Walk walk(occupancy, recipe, layout, molecule);
        if (walk.grow(stats)) return walk.positions();
        ++stats.restarts;
    }
    throw Error(fmt::format("Could not grow chain {} ({}) inside the cell: every path was blocked after {} restarts. "
                            "Lower the density or use `packing: grid`.",
                            molecule, name, kMaxRestarts));
}

}  // namespace zolt::assembly
