#pragma once
// What every engine hand-off renders: the system with its molecules made whole, the force-field
// model its force field fills (UFF typed on the spot, GAFF2 from the typing it carries), and the
// bonded pairs that the non-bonded terms leave out or scale, classified as our evaluation does.
#include <cstddef>
#include <vector>

#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/forcefield/topology.hpp"
#include "zolt/model/system.hpp"

namespace zolt::engines {

struct SpecialPair {
    std::size_t i, j;  // i < j
    forcefield::PairClasses::Kind kind;  // Bonded, OneThree or OneFour
};

struct EngineModel {
    zolt::System whole;
    forcefield::ForceFieldModel model;
    std::vector<SpecialPair> special_pairs;  // sorted by i, then j
};

EngineModel engine_model(const zolt::System& system);

}  // namespace zolt::engines
