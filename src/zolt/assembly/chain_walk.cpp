#include "zolt/assembly/chain_walk.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

#include <Eigen/Geometry>
#include <fmt/format.h>

#include "zolt/model/contacts.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/quaternion.hpp"
#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

using Vec3 = Eigen::Vector3d;
using construct::CopyFrame;

constexpr double kTemperatureEnergy = 0.6;   // kT at 300 K, kcal/mol
constexpr double kGaucheEnergy = 0.5;        // above trans, kcal/mol
constexpr int kSamplesPerTorsion = 3;        // jittered trials of each torsion state in a round
// Torsion jitter of each round, degrees: a step whose trials are all blocked draws again, wider,
// before the walk backs off (hydrogens often clear a neighbour at a torsion off the usual states).
constexpr std::array<double, 4> kTorsionJitter{25.0, 60.0, 120.0, 120.0};
constexpr double kSideTurn = 60.0;           // degrees
constexpr std::size_t kMaxSideRotors = 3;
constexpr int kStartRounds = 40;
constexpr int kStartTrials = 8;
constexpr std::size_t kMaxRestarts = 3;      // per tier of contact limits
constexpr std::array<double, 4> kLimitScales{1.0, 0.85, 0.7, 0.55};
constexpr std::size_t kBackOffsPerMonomer = 4;
constexpr std::size_t kBaseBackOffs = 40;
constexpr std::size_t kUnreached = std::numeric_limits<std::size_t>::max();

std::vector<std::size_t> bonds_from(const MoleculeTemplate& monomer, std::size_t start) {
    const auto neighbours = bond_partners(monomer.bonds, monomer.atoms.size());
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
    const ChainBlueprint::Shape* shape = nullptr;
    double energy = 0.0;  // overlap penalty plus torsion energy
    double closest_heavy = 1e9;
};

// Draws one trial with probability proportional to exp(-energy / kT); none when empty.
// `weights` is scratch space.
const Trial* rosenbluth_pick(const std::vector<Trial>& trials, std::vector<double>& weights) {
    if (trials.empty()) return nullptr;
    double lowest = trials.front().energy;
    for (const Trial& t : trials) lowest = std::min(lowest, t.energy);
    double sum = 0.0;
    weights.clear();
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

}  // namespace

// The growth of one chain: the placed copies and their bookkeeping.
class ChainWalk {
public:
    ChainWalk(CellOccupancy& occupancy, const ChainBlueprint& recipe, const construct::ChainLayout& layout,
              std::uint64_t molecule, std::string name, const Region& region)
        : occupancy_(occupancy),
          recipe_(recipe),
          layout_(layout),
          molecule_(molecule),
          name_(std::move(name)),
          region_(region),
          confined_(!whole_cell(region)),
          degree_(layout.index_of.size()),
          frames_(degree_),
          shapes_(degree_, nullptr),
          slots_(degree_),
          positions_(layout.chain.atoms.size(), Vec3::Zero()) {}

    bool finished() const { return placed_ == degree_; }
    std::size_t atoms_in_place() const { return in_place_; }
    const std::vector<Vec3>& positions() const { return positions_; }

    // Adds one monomer (the first one at a random free point), backing off or restarting when
    // the walk is blocked. Throws zolt::Error when the restarts run out.
    void advance(WalkStats& stats) {
        if (placed_ == 0) {
            while (!place_first(stats)) restart(stats);
            placed_ = 1;
            return;
        }
        if (place_next(placed_, stats)) {
            ++placed_;
            return;
        }
        if (++back_offs_ > kBaseBackOffs + kBackOffsPerMonomer * degree_) {
            restart(stats);
            return;
        }
        ++stats.back_offs;
        // Copies target ... placed_ - 1 leave; a chain that keeps backing off backs off further.
        const std::size_t steps = 1 + back_offs_ % 4 + back_offs_ / 25;
        const std::size_t target = placed_ > steps ? placed_ - steps : 1;
        for (std::size_t k = target; k < placed_; ++k) forget(k);
        placed_ = target;
    }

private:
    void forget(std::size_t k) {
        for (std::size_t slot : slots_[k]) occupancy_.erase(slot);
        in_place_ -= slots_[k].size();
        slots_[k].clear();
    }

    // Starts the chain again elsewhere; after kMaxRestarts the hard contact limits loosen a
    // step (the push-off stage of a relaxation separates what they let through).
    void restart(WalkStats& stats) {
        for (std::size_t k = 0; k < placed_; ++k) forget(k);
        placed_ = 0;
        back_offs_ = 0;
        ++stats.restarts;
        if (++restarts_ <= kMaxRestarts) return;
        restarts_ = 0;
        if (++tier_ == kLimitScales.size()) {
            const std::string where = confined_ ? fmt::format("inside its region ({})", describe(region_)) : "inside the cell";
            throw Error(fmt::format("Could not grow chain {} ({}) {}: every path was blocked, even with contacts down "
                                    "to {:.0f}% of the usual limits. Lower the density{}.",
                                    molecule_, name_, where, 100.0 * kLimitScales.back(),
                                    confined_ ? ", widen the region" : " or use `packing: grid`"));
        }
        stats.loosened = std::max(stats.loosened, tier_);
    }

    const std::vector<ChainBlueprint::Shape>& shapes_for(std::size_t k) const {
        const bool mirrored = layout_.mirrored[k] && !recipe_.shapes[1].empty();
        return recipe_.shapes[mirrored ? 1 : 0];
    }

    // Whether a placed atom of this chain lies within kBondedSeparation bonds of an atom of copy
    // `copy` that is `from_head` bonds from that copy's head; the bond path between copies runs
    // through every tail-to-head link and backbone in between.
    bool bonded_neighbour(const CellOccupancy::Owner& o, std::size_t copy, std::size_t from_head) const {
        if (o.molecule != molecule_ || o.copy >= copy) return false;
        const std::size_t gap = copy - o.copy;
        return recipe_.to_tail[o.monomer_atom] + gap + (gap - 1) * recipe_.backbone_bonds + from_head <= kBondedSeparation;
    }

    bool outside(const Vec3& p) const {
        return confined_ && !region_contains(region_, occupancy_.cell(), occupancy_.inverse(), p);
    }

    // Scores the kept atoms of copy k placed with `trial.frame`; false when blocked (an atom
    // outside the chain's region blocks too).
    bool score(std::size_t k, Trial& trial) const {
        const auto& index_of = layout_.index_of[k];
        const auto& local = trial.shape->positions;
        Overlap overlap;
        for (std::size_t i = 0; i < local.size() && !overlap.blocked; ++i) {
            if (index_of[i] == construct::kAbsentAtom) continue;
            const Vec3 p = trial.frame.apply(local[i]);
            if (outside(p)) return false;
            const auto skip = [&](const CellOccupancy::Owner& o) { return bonded_neighbour(o, k, recipe_.to_head[i]); };
            occupancy_.score(p, recipe_.heavy[i], skip, overlap, kLimitScales[tier_]);
        }
        // Look one step ahead: the next copy's head goes where this copy's tail leaving atom
        // points, so a trial that leaves no room for it is a dead end.
        if (k + 1 < degree_ && recipe_.unit.tail_leaving && !overlap.blocked) {
            const Vec3 tail = trial.frame.apply(local[recipe_.unit.tail]);
            const Vec3 out = trial.frame.apply(local[*recipe_.unit.tail_leaving]) - tail;
            if (out.norm() > 1e-9) {
                const Vec3 next_head = tail + recipe_.unit.link_length * out.normalized();
                if (outside(next_head)) return false;
                const auto skip = [&](const CellOccupancy::Owner& o) { return bonded_neighbour(o, k + 1, 0); };
                Overlap ahead;
                occupancy_.score(next_head, true, skip, ahead, kLimitScales[tier_]);
                overlap.blocked = ahead.blocked;
                overlap.penalty += ahead.penalty;
            }
        }
        trial.energy += overlap.penalty;
        trial.closest_heavy = overlap.closest_heavy;
        return !overlap.blocked;
    }

    void commit(std::size_t k, const Trial& trial, WalkStats& stats) {
        frames_[k] = trial.frame;
        shapes_[k] = &trial.shape->positions;
        const auto& index_of = layout_.index_of[k];
        for (std::size_t i = 0; i < index_of.size(); ++i) {
            if (index_of[i] == construct::kAbsentAtom) continue;
            const Vec3 p = trial.frame.apply(trial.shape->positions[i]);
            positions_[index_of[i]] = p;
            slots_[k].push_back(occupancy_.add(p, CellOccupancy::Owner{molecule_, static_cast<std::uint32_t>(k),
                                                                        static_cast<std::uint32_t>(i),
                                                                        static_cast<bool>(recipe_.heavy[i])}));
        }
        in_place_ += slots_[k].size();
        stats.closest_heavy = std::min(stats.closest_heavy, trial.closest_heavy);
    }

    bool place_first(WalkStats& stats) {
        const auto& shapes = shapes_for(0);
        std::vector<Trial>& trials = trials_;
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
                trial.frame.shift = occupancy_.random_point(region_) - trial.frame.rotation * centre;
                trial.energy = trial.shape->energy;
                if (score(0, trial)) trials.push_back(trial);
            }
            if (const Trial* chosen = rosenbluth_pick(trials, weights_)) {
                commit(0, *chosen, stats);
                return true;
            }
        }
        return false;
    }

    // Adds the unblocked trials of copy k: each torsion state in each conformation,
    // kSamplesPerTorsion times, jittered by up to `jitter` degrees.
    void draw_trials(std::size_t k, double jitter, std::vector<Trial>& trials) const {
        const auto& shapes = shapes_for(k);
        for (int sample = 0; sample < kSamplesPerTorsion; ++sample) {
            for (double torsion : {construct::kTrans, construct::kGauchePlus, construct::kGaucheMinus}) {
                for (const auto& shape : shapes) {
                    Trial trial;
                    trial.shape = &shape;
                    trial.frame = recipe_.unit.next_frame(frames_[k - 1], *shapes_[k - 1], shape.positions,
                                                          torsion + util::uniform(-jitter, jitter));
                    trial.energy = shape.energy + (torsion == construct::kTrans ? 0.0 : kGaucheEnergy);
                    if (score(k, trial)) trials.push_back(trial);
                }
            }
        }
    }

    bool place_next(std::size_t k, WalkStats& stats) {
        std::vector<Trial>& trials = trials_;
        trials.clear();
        for (double jitter : kTorsionJitter) {
            draw_trials(k, jitter, trials);
            if (!trials.empty()) break;
        }
        const Trial* chosen = rosenbluth_pick(trials, weights_);
        if (chosen == nullptr) return false;
        commit(k, *chosen, stats);
        return true;
    }

    CellOccupancy& occupancy_;
    const ChainBlueprint& recipe_;
    const construct::ChainLayout& layout_;
    std::uint64_t molecule_;
    std::string name_;
    Region region_;
    bool confined_;
    std::size_t degree_;
    std::size_t placed_ = 0;     // copies in place
    std::size_t back_offs_ = 0;  // since the last (re)start
    std::size_t restarts_ = 0;   // at the current tier
    std::size_t tier_ = 0;       // index into kLimitScales
    std::size_t in_place_ = 0;   // atoms of the copies in place
    std::vector<CopyFrame> frames_;
    std::vector<const std::vector<Vec3>*> shapes_;
    std::vector<std::vector<std::size_t>> slots_;  // occupancy slots of each copy
    std::vector<Vec3> positions_;
    std::vector<Trial> trials_;    // scratch of one step, kept to spare allocations
    std::vector<double> weights_;  // scratch of rosenbluth_pick
};

namespace {

// The shapes a copy may take: the zig-zag, each rotatable backbone bond turned gauche on its
// own, and each of those with every side group turned by -60, 0 or +60 degrees.
std::vector<ChainBlueprint::Shape> conformations(const construct::MonomerUnit& unit, const std::vector<Vec3>& base) {
    std::vector<ChainBlueprint::Shape> backbone;
    if (base.empty()) return backbone;
    backbone.push_back({base, 0.0});
    const std::vector<double> all_trans(unit.rotatable.size(), construct::kTrans);
    for (std::size_t r = 0; r < unit.rotatable.size(); ++r) {
        for (double gauche : {construct::kGauchePlus, construct::kGaucheMinus}) {
            std::vector<double> torsions = all_trans;
            torsions[r] = gauche;
            backbone.push_back({unit.with_torsions(base, torsions), kGaucheEnergy});
        }
    }
    std::vector<ChainBlueprint::Shape> out;
    for (const auto& shape : backbone) {
        std::vector<double> turns(unit.side_rotors.size(), 0.0);
        out.push_back(shape);
        for (std::size_t r = 0; r < turns.size() && r < kMaxSideRotors; ++r) {
            for (double turn : {-kSideTurn, kSideTurn}) {
                turns.assign(unit.side_rotors.size(), 0.0);
                turns[r] = turn;
                out.push_back({unit.with_side_turns(shape.positions, turns), shape.energy});
            }
        }
    }
    return out;
}

}  // namespace

ChainBlueprint ChainBlueprint::from(const MoleculeTemplate& monomer, const construct::PolymerParams& params) {
    ChainBlueprint recipe;
    recipe.unit = construct::MonomerUnit::from(monomer, params);
    const auto is_heavy = [](const Atom& a) { return a.element != "H" && a.element != "R"; };
    recipe.heavy.reserve(monomer.atoms.size());
    for (const Atom& a : monomer.atoms) recipe.heavy.push_back(is_heavy(a));
    recipe.to_head = bonds_from(monomer, recipe.unit.head);
    recipe.to_tail = bonds_from(monomer, recipe.unit.tail);
    recipe.backbone_bonds = recipe.to_head[recipe.unit.tail] == kUnreached ? 0 : recipe.to_head[recipe.unit.tail];
    // End group atoms follow the monomer's, each as many bonds from the head and the tail as
    // its path through the end atom it is bonded to.
    const auto add_group = [&](const std::optional<construct::EndGroup>& group, bool at_head) {
        if (!group) return;
        const std::vector<std::size_t> depth = bonds_from(group->molecule, group->anchor);
        for (std::size_t i = 0; i < depth.size(); ++i) {
            recipe.heavy.push_back(is_heavy(group->molecule.atoms[i]));
            const std::size_t near = depth[i] == kUnreached ? kUnreached : depth[i] + 1;
            const std::size_t far = near == kUnreached ? kUnreached : near + recipe.backbone_bonds;
            recipe.to_head.push_back(at_head ? near : far);
            recipe.to_tail.push_back(at_head ? far : near);
        }
    };
    add_group(recipe.unit.ends.head, true);
    add_group(recipe.unit.ends.tail, false);
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
        recipe.shapes[mirrored] = conformations(recipe.unit, mirrored ? recipe.unit.mirrored : recipe.unit.zigzag);
        for (Shape& shape : recipe.shapes[mirrored]) shape.positions = recipe.unit.with_end_groups(shape.positions);
    }
    return recipe;
}

ChainWalks::ChainWalks(CellOccupancy& occupancy, WalkStats& stats) : occupancy_(occupancy), stats_(stats) {}

ChainWalks::~ChainWalks() = default;

void ChainWalks::add_chain(const ChainBlueprint& recipe, const construct::ChainLayout& layout, std::uint64_t molecule,
                            const std::string& name, const Region& region) {
    walks_.push_back(std::make_unique<ChainWalk>(occupancy_, recipe, layout, molecule, name, region));
}

void ChainWalks::run(const std::function<void(std::size_t, std::size_t)>& progress) {
    std::size_t finished = 0;
    while (finished < walks_.size()) {
        util::check_interrupt();
        std::size_t atoms = 0;
        for (auto& walk : walks_) {
            if (!walk->finished()) {
                walk->advance(stats_);
                finished += walk->finished() ? 1 : 0;
            }
            atoms += walk->atoms_in_place();
        }
        progress(finished, atoms);
    }
}

const std::vector<Vec3>& ChainWalks::positions(std::size_t k) const { return walks_[k]->positions(); }

}  // namespace zolt::assembly
