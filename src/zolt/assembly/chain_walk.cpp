#include "zolt/assembly/chain_walk.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include <Eigen/Geometry>
#include <fmt/format.h>

#include "zolt/assembly/block_colouring.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/parallel_loops.hpp"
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
constexpr std::size_t kFurthestExtraBackOff = 4;  // monomers beyond the usual one to four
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
const Trial* rosenbluth_pick(const std::vector<Trial>& trials, std::vector<double>& weights, std::mt19937_64& rng) {
    if (trials.empty()) return nullptr;
    double lowest = trials.front().energy;
    for (const Trial& t : trials) lowest = std::min(lowest, t.energy);
    double sum = 0.0;
    weights.clear();
    for (const Trial& t : trials) {
        weights.push_back(std::exp(-(t.energy - lowest) / kTemperatureEnergy));
        sum += weights.back();
    }
    double pick = util::uniform01(rng) * sum;
    for (std::size_t k = 0; k < trials.size(); ++k) {
        pick -= weights[k];
        if (pick < 0.0) return &trials[k];
    }
    return &trials.back();
}

// Scratch space of one placement, one per thread (a placement runs on one thread from start
// to end), kept to spare allocations without a copy per chain.
struct StepScratch {
    LocalAtoms local;
    std::vector<std::size_t> probes;         // the atoms each trial scores
    Overlap fixed_head;                      // the cost of a head every trial shares
    std::vector<construct::LinkTurn> turns;  // per shape of the step
    std::vector<Trial> trials;
    std::vector<double> weights;
};

StepScratch& step_scratch() {
    thread_local StepScratch scratch;
    return scratch;
}

// n saturated to what a bond count of LocalAtoms holds.
std::uint32_t bond_count(std::size_t n) {
    return n < LocalAtoms::kFar ? static_cast<std::uint32_t>(n) : LocalAtoms::kFar;
}

}  // namespace

// The growth of one chain: the placed copies and their bookkeeping. Its atoms keep one
// occupancy slot each (the chain's first slot plus the atom's index in the layout).
class ChainWalk {
public:
    ChainWalk(CellOccupancy& occupancy, std::vector<const ChainBlueprint*> blueprints,
              const construct::ChainLayout& layout, std::uint64_t molecule, std::string name, const Region& region,
              std::mt19937_64 rng)
        : occupancy_(occupancy),
          blueprints_(std::move(blueprints)),
          layout_(layout),
          molecule_(molecule),
          name_(std::move(name)),
          region_(region),
          confined_(!whole_cell(region)),
          degree_(layout.index_of.size()),
          rng_(std::move(rng)),
          first_slot_(occupancy.reserve(layout.chain.atoms.size())),
          frames_(degree_),
          shapes_(degree_, nullptr),
          positions_(layout.chain.atoms.size(), Vec3::Zero()),
          backbone_before_(degree_ + 1, 0) {
        for (std::size_t k = 0; k < degree_; ++k) backbone_before_[k + 1] = backbone_before_[k] + blueprint(k).backbone_bonds;
    }

    bool finished() const { return placed_ == degree_; }
    bool started() const { return placed_ > 0; }
    std::size_t atoms_in_place() const { return in_place_; }
    const std::vector<Vec3>& positions() const { return positions_; }
    const WalkStats& stats() const { return stats_; }

    // Where the next copy's head goes: one link beyond the tail of the last copy in place,
    // along the direction its tail leaving atom points (the chain has started).
    Vec3 next_head() const {
        const std::size_t k = placed_;
        const Vec3& tail = positions_[layout_.index_of[k - 1][blueprint(k - 1).unit.tail]];
        return tail + link_into(k) * (frames_[k - 1].rotation * blueprint(k - 1).unit.tail_outward(*shapes_[k - 1]));
    }

    // How far from the next head a step reads placed atoms and writes its own, Å.
    double step_reads() const { return reach_ahead(true); }
    double step_writes() const { return reach_ahead(false); }

    // Places the first copy at a random free point, restarting until one is found. Throws
    // zolt::Error when the restarts run out.
    void start() {
        while (!place_first()) restart();
        placed_ = 1;
    }

    // Adds one monomer when a trial is free; a blocked chain backs off in settle(). Touches
    // nothing of the cell beyond step_reads() of next_head() but its own atoms within step_writes().
    void step() {
        if (place_next(placed_)) ++placed_;
        else blocked_ = true;
    }

    // After a blocked step, backs off one to four monomers (up to eight as the back-offs add
    // up), or restarts when they run out. Throws zolt::Error when the restarts run out.
    void settle() {
        if (!blocked_) return;
        blocked_ = false;
        if (++back_offs_ > kBaseBackOffs + kBackOffsPerMonomer * degree_) {
            restart();
            return;
        }
        ++stats_.back_offs;
        // Copies target ... placed_ - 1 leave; a chain that keeps backing off backs off further,
        // but never so far that regrowing costs more than a restart is worth.
        const std::size_t steps = 1 + back_offs_ % 4 + std::min(back_offs_ / 25, kFurthestExtraBackOff);
        const std::size_t target = placed_ > steps ? placed_ - steps : 1;
        for (std::size_t k = target; k < placed_; ++k) forget(k);
        placed_ = target;
    }

private:
    // The occupancy slot of layout atom a.
    std::size_t slot(std::size_t a) const { return first_slot_ + a; }

    void forget(std::size_t k) {
        for (std::size_t a : layout_.index_of[k]) {
            if (a == construct::kAbsentAtom) continue;
            occupancy_.erase(slot(a));
            --in_place_;
        }
    }

    // Starts the chain again elsewhere; after kMaxRestarts the hard contact limits loosen a
    // step (the push-off stage of a relaxation separates what they let through).
    void restart() {
        for (std::size_t k = 0; k < placed_; ++k) forget(k);
        placed_ = 0;
        back_offs_ = 0;
        ++stats_.restarts;
        if (++restarts_ <= kMaxRestarts) return;
        restarts_ = 0;
        if (++tier_ == kLimitScales.size()) {
            const std::string where = confined_ ? fmt::format("inside its region ({})", describe(region_)) : "inside the cell";
            throw Error(fmt::format("Could not grow chain {} ({}) {}: every path was blocked, even with contacts down "
                                    "to {:.0f}% of the usual limits. Lower the density{}.",
                                    molecule_, name_, where, 100.0 * kLimitScales.back(),
                                    confined_ ? ", widen the region" : " or use `packing: grid`"));
        }
        stats_.loosened = std::max(stats_.loosened, tier_);
    }

    // The hydrogen floors hold on every tier but the last, the walk's last resort.
    bool keep_floors() const { return tier_ + 1 < kLimitScales.size(); }

    // The blueprint of copy k's monomer.
    const ChainBlueprint& blueprint(std::size_t k) const { return *blueprints_[layout_.monomer_of[k]]; }

    const std::vector<ChainBlueprint::Shape>& shapes_for(std::size_t k) const {
        const ChainBlueprint& recipe = blueprint(k);
        const bool mirrored = layout_.mirrored[k] && !recipe.shapes[1].empty();
        return recipe.shapes[mirrored ? 1 : 0];
    }

    // The link from copy k - 1 to copy k, Å.
    double link_into(std::size_t k) const { return construct::link_length(blueprint(k - 1).unit, blueprint(k).unit); }

    // How far from its head copy k's atoms and its look-ahead point lie, Å.
    double copy_reach(std::size_t k) const {
        const ChainBlueprint& recipe = blueprint(k);
        double reach = recipe.head_reach;
        if (k + 1 < degree_ && recipe.unit.tail_leaving) {
            reach = std::max(reach, recipe.tail_reach + construct::link_length(recipe.unit, blueprint(k + 1).unit));
        }
        return reach;
    }

    // The farthest, over the steps, that a step reads (true) or writes (false) from its head.
    double reach_ahead(bool reads) const {
        double reach = 0.0;
        for (std::size_t k = 1; k < degree_; ++k) {
            reach = std::max(reach, reads ? copy_reach(k) + kWidestComfort : blueprint(k).head_reach);
        }
        return reach;
    }

    // Bonds from a placed atom to the head of copy k (LocalAtoms::kFar for atoms of other
    // molecules); the bond path between copies runs through every tail-to-head link and
    // backbone in between.
    std::uint32_t bonds_to_head(const CellOccupancy::Owner& o, std::size_t k) const {
        if (o.molecule != molecule_ || o.copy >= k) return LocalAtoms::kFar;
        const std::size_t to_tail = blueprint(o.copy).to_tail[o.monomer_atom];
        if (to_tail >= LocalAtoms::kFar) return LocalAtoms::kFar;
        const std::size_t between = backbone_before_[k] - backbone_before_[o.copy + 1];
        return bond_count(to_tail + (k - o.copy) + between);
    }

    // The placed atoms within reach of any trial of copy k whose atoms lie within `reach` of `centre`.
    void gather(std::size_t k, const Vec3& centre, double reach) {
        occupancy_.gather(centre, reach + kWidestComfort, [&](const CellOccupancy::Owner& o) { return bonds_to_head(o, k); },
                          scratch_->local);
    }

    bool outside(const Vec3& p) const {
        return confined_ && !region_contains(region_, occupancy_.cell(), occupancy_.inverse(), p);
    }

    // The kept atoms of copy k, heavy atoms first (a blocked trial is found sooner).
    void list_probes(std::size_t k) {
        const auto& index_of = layout_.index_of[k];
        const ChainBlueprint& recipe = blueprint(k);
        std::vector<std::size_t>& probes = scratch_->probes;
        probes.clear();
        for (int heavy = 1; heavy >= 0; --heavy) {
            for (std::size_t i = 0; i < index_of.size(); ++i) {
                if (index_of[i] != construct::kAbsentAtom && recipe.heavy[i] == static_cast<bool>(heavy)) probes.push_back(i);
            }
        }
    }

    // Scores copy k placed with `trial.frame` against the gathered atoms (about `centre`);
    // false when blocked (an atom outside the chain's region blocks too).
    bool score(std::size_t k, const Vec3& centre, Trial& trial) const {
        const auto& local = trial.shape->positions;
        const ChainBlueprint& recipe = blueprint(k);
        const double scale = kLimitScales[tier_];
        Overlap overlap = scratch_->fixed_head;
        bool ahead_done = false;
        for (std::size_t i : scratch_->probes) {
            // Look one step ahead once the heavy atoms are in: the next copy's head goes where
            // this copy's tail leaving atom points, so a trial that leaves no room for it is a
            // dead end.
            if (!recipe.heavy[i] && !ahead_done) {
                if (!look_ahead(k, centre, trial, overlap)) return false;
                ahead_done = true;
            }
            const Vec3 p = trial.frame.apply(local[i]);
            if (outside(p)) return false;
            scratch_->local.score(p - centre, recipe.heavy[i], bond_count(recipe.to_head[i]), overlap, scale,
                                  keep_floors());
            if (overlap.blocked) return false;
        }
        if (!ahead_done && !look_ahead(k, centre, trial, overlap)) return false;
        trial.energy += overlap.penalty;
        trial.closest_heavy = overlap.closest_heavy;
        return true;
    }

    // Scores the point where copy k + 1's head would go; false when it is blocked or outside.
    bool look_ahead(std::size_t k, const Vec3& centre, const Trial& trial, Overlap& overlap) const {
        const ChainBlueprint& recipe = blueprint(k);
        if (k + 1 >= degree_ || !recipe.unit.tail_leaving) return true;
        const auto& local = trial.shape->positions;
        const Vec3 tail = trial.frame.apply(local[recipe.unit.tail]);
        const Vec3 out = trial.frame.rotation * (local[*recipe.unit.tail_leaving] - local[recipe.unit.tail]);
        if (out.norm() <= 1e-9) return true;
        const Vec3 next_head = tail + construct::link_length(recipe.unit, blueprint(k + 1).unit) * out.normalized();
        if (outside(next_head)) return false;
        // The next head is one link and this copy's backbone beyond this copy's head; it is no
        // atom yet, so its contacts count in the penalty alone.
        Overlap ahead;
        scratch_->local.score(next_head - centre, true, bond_count(recipe.backbone_bonds + 1), ahead,
                              kLimitScales[tier_], keep_floors());
        overlap.penalty += ahead.penalty;
        return !ahead.blocked;
    }

    void commit(std::size_t k, const Trial& trial) {
        frames_[k] = trial.frame;
        shapes_[k] = &trial.shape->positions;
        const auto& index_of = layout_.index_of[k];
        const ChainBlueprint& recipe = blueprint(k);
        for (std::size_t i = 0; i < index_of.size(); ++i) {
            if (index_of[i] == construct::kAbsentAtom) continue;
            const Vec3 p = trial.frame.apply(trial.shape->positions[i]);
            positions_[index_of[i]] = p;
            occupancy_.place(slot(index_of[i]), p,
                             CellOccupancy::Owner{molecule_, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i),
                                                  static_cast<bool>(recipe.heavy[i])});
            ++in_place_;
        }
        stats_.closest_heavy = std::min(stats_.closest_heavy, trial.closest_heavy);
    }

    bool place_first() {
        scratch_ = &step_scratch();
        const auto& shapes = shapes_for(0);
        list_probes(0);
        scratch_->fixed_head = Overlap{};
        std::vector<Trial>& trials = scratch_->trials;
        for (int round = 0; round < kStartRounds; ++round) {
            trials.clear();
            for (int t = 0; t < kStartTrials; ++t) {
                Trial trial;
                trial.shape = &shapes[util::uniform_index(shapes.size(), rng_)];
                const util::Quaternion q = util::random_quaternion(rng_).normalized();
                Vec3 centre = Vec3::Zero();
                for (const Vec3& p : trial.shape->positions) centre += p;
                centre /= static_cast<double>(trial.shape->positions.size());
                trial.frame.rotation = Eigen::Quaterniond(q.w, q.x, q.y, q.z).toRotationMatrix();
                const Vec3 target = occupancy_.random_point(region_, rng_);
                trial.frame.shift = target - trial.frame.rotation * centre;
                trial.energy = trial.shape->energy;
                // Every atom and the look-ahead point lie within the head's reach of the centre
                // of the shape, plus that centre's distance from the head.
                const ChainBlueprint& recipe = blueprint(0);
                const double reach = (centre - trial.shape->positions[recipe.unit.head]).norm() + copy_reach(0);
                gather(0, target, reach);
                if (score(0, target, trial)) trials.push_back(trial);
            }
            if (const Trial* chosen = rosenbluth_pick(trials, scratch_->weights, rng_)) {
                commit(0, *chosen);
                return true;
            }
        }
        return false;
    }

    // Adds the unblocked trials of copy k: each torsion state in each conformation,
    // kSamplesPerTorsion times, jittered by up to `jitter` degrees.
    void draw_trials(std::size_t k, const Vec3& centre, double jitter, std::vector<Trial>& trials) {
        const auto& shapes = shapes_for(k);
        for (int sample = 0; sample < kSamplesPerTorsion; ++sample) {
            for (double torsion : {construct::kTrans, construct::kGauchePlus, construct::kGaucheMinus}) {
                for (std::size_t s = 0; s < shapes.size(); ++s) {
                    Trial trial;
                    trial.shape = &shapes[s];
                    trial.frame = scratch_->turns[s].at(torsion + util::uniform(-jitter, jitter, rng_));
                    trial.energy = shapes[s].energy + (torsion == construct::kTrans ? 0.0 : kGaucheEnergy);
                    if (score(k, centre, trial)) trials.push_back(trial);
                }
            }
        }
    }

    bool place_next(std::size_t k) {
        // Every trial's head sits at the same place; the step's placed atoms are gathered
        // around it, and the head is scored once.
        scratch_ = &step_scratch();
        StepScratch& scratch = *scratch_;
        const ChainBlueprint& before = blueprint(k - 1);
        const ChainBlueprint& recipe = blueprint(k);
        const Vec3 head = next_head();
        gather(k, head, copy_reach(k));
        list_probes(k);
        scratch.fixed_head = Overlap{};
        if (outside(head)) return false;
        scratch.local.score(Vec3::Zero(), recipe.heavy[recipe.unit.head], bond_count(recipe.to_head[recipe.unit.head]),
                            scratch.fixed_head, kLimitScales[tier_], keep_floors());
        if (scratch.fixed_head.blocked) return false;
        if (const auto it = std::find(scratch.probes.begin(), scratch.probes.end(), recipe.unit.head);
            it != scratch.probes.end()) {
            scratch.probes.erase(it);
        }
        scratch.turns.clear();
        for (const auto& shape : shapes_for(k)) {
            scratch.turns.emplace_back(before.unit, frames_[k - 1], *shapes_[k - 1], recipe.unit, shape.positions);
        }
        std::vector<Trial>& trials = scratch.trials;
        trials.clear();
        for (double jitter : kTorsionJitter) {
            draw_trials(k, head, jitter, trials);
            if (!trials.empty()) break;
        }
        const Trial* chosen = rosenbluth_pick(trials, scratch.weights, rng_);
        if (chosen == nullptr) return false;
        commit(k, *chosen);
        return true;
    }

    CellOccupancy& occupancy_;
    std::vector<const ChainBlueprint*> blueprints_;  // per monomer of the layout
    const construct::ChainLayout& layout_;
    std::uint64_t molecule_;
    std::string name_;
    Region region_;
    bool confined_;
    std::size_t degree_;
    std::mt19937_64 rng_;        // this chain's own stream
    std::size_t first_slot_;     // occupancy slot of layout atom 0
    std::size_t placed_ = 0;     // copies in place
    std::size_t back_offs_ = 0;  // since the last (re)start
    std::size_t restarts_ = 0;   // at the current tier
    std::size_t tier_ = 0;       // index into kLimitScales
    std::size_t in_place_ = 0;   // atoms of the copies in place
    bool blocked_ = false;       // the last step found no free trial
    WalkStats stats_;
    std::vector<CopyFrame> frames_;
    std::vector<const std::vector<Vec3>*> shapes_;
    std::vector<Vec3> positions_;
    std::vector<std::size_t> backbone_before_;  // [k]: backbone bonds of copies 0 ... k - 1
    StepScratch* scratch_ = nullptr;  // the running thread's, during a placement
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
        for (Shape& shape : recipe.shapes[mirrored]) {
            shape.positions = recipe.unit.with_end_groups(shape.positions);
            const Vec3& head = shape.positions[recipe.unit.head];
            for (const Vec3& p : shape.positions) recipe.head_reach = std::max(recipe.head_reach, (p - head).norm());
            recipe.tail_reach = std::max(recipe.tail_reach, (shape.positions[recipe.unit.tail] - head).norm());
        }
    }
    return recipe;
}

ChainWalks::ChainWalks(CellOccupancy& occupancy, WalkStats& stats)
    : occupancy_(occupancy), stats_(stats), seed_(util::thread_rng()()) {}

ChainWalks::~ChainWalks() = default;

void ChainWalks::add_chain(std::vector<const ChainBlueprint*> blueprints, const construct::ChainLayout& layout,
                           std::uint64_t molecule, const std::string& name, const Region& region) {
    walks_.push_back(std::make_unique<ChainWalk>(occupancy_, std::move(blueprints), layout, molecule, name, region,
                                                 util::stream_rng(seed_, walks_.size())));
}

void ChainWalks::run(const std::function<void(std::size_t, std::size_t)>& progress) {
    // Blocks wide enough that a step never reaches from one block into another of its colour.
    const SpatialGrid& grid = occupancy_.grid();
    double reads = 0.0, writes = 0.0;
    for (const auto& walk : walks_) {
        reads = std::max(reads, walk->step_reads());
        writes = std::max(writes, walk->step_writes());
    }
    const auto bins_for = [&](double distance) {
        return static_cast<std::int64_t>(std::ceil(distance / grid.narrowest_bin() * (1.0 + 1e-9)));
    };
    const BlockColouring colouring(grid.bins(), bins_for(reads) + bins_for(writes));

    struct Mover {
        int colour;
        std::size_t block, chain;
        bool operator<(const Mover& o) const { return std::tie(colour, block, chain) < std::tie(o.colour, o.block, o.chain); }
    };
    std::vector<Mover> movers;
    std::vector<std::pair<std::size_t, std::size_t>> tasks;  // ranges of movers, one block each
    const auto step_block = [&](std::size_t t) {
        for (std::size_t m = tasks[t].first; m < tasks[t].second; ++m) walks_[movers[m].chain]->step();
    };
    // The rounds visit the unfinished chains only (a dense cell's last chains take many rounds);
    // finished chains leave their counts in `done`.
    std::vector<std::size_t> active(walks_.size());
    for (std::size_t c = 0; c < walks_.size(); ++c) active[c] = c;
    WalkStats done;
    std::size_t done_atoms = 0;
    while (!active.empty()) {
        util::check_interrupt();
        // First placements and restarts, one chain after the other; they count as the round's step.
        movers.clear();
        for (std::size_t c : active) {
            ChainWalk& walk = *walks_[c];
            if (!walk.started()) {
                walk.start();
                continue;
            }
            const auto bin = grid.bin_coordinates(walk.next_head());
            movers.push_back({colouring.colour(bin), colouring.block(bin), c});
        }
        std::sort(movers.begin(), movers.end());
        for (std::size_t first = 0; first < movers.size();) {
            const int colour = movers[first].colour;
            tasks.clear();
            std::size_t last = first;
            while (last < movers.size() && movers[last].colour == colour) {
                std::size_t end = last;
                while (end < movers.size() && movers[end].colour == colour && movers[end].block == movers[last].block) ++end;
                tasks.emplace_back(last, end);
                last = end;
            }
            if (tasks.size() == 1) step_block(0);  // nothing to share out
            else util::parallel_each(tasks.size(), step_block);
            first = last;
        }
        const auto merge = [](WalkStats& into, const WalkStats& own) {
            into.back_offs += own.back_offs;
            into.restarts += own.restarts;
            into.closest_heavy = std::min(into.closest_heavy, own.closest_heavy);
            into.loosened = std::max(into.loosened, own.loosened);
        };
        WalkStats total = done;
        std::size_t atoms = done_atoms;
        std::size_t kept = 0;
        for (std::size_t c : active) {
            ChainWalk& walk = *walks_[c];
            walk.settle();
            if (walk.finished()) {
                merge(done, walk.stats());
                done_atoms += walk.atoms_in_place();
            } else {
                active[kept++] = c;
            }
            merge(total, walk.stats());
            atoms += walk.atoms_in_place();
        }
        active.resize(kept);
        stats_ = total;
        progress(walks_.size() - active.size(), atoms);
    }
}

const std::vector<Vec3>& ChainWalks::positions(std::size_t k) const { return walks_[k]->positions(); }

}  // namespace zolt::assembly
