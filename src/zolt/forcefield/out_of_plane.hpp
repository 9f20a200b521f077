#pragma once
// The out-of-plane restraint of sp2 centres: a centre of one of the planar types with exactly
// three neighbours A, B, C (adjacency order) is held in the plane of A, B, C by the energy
// 20 h^2, h its signed distance from that plane. The centre receives the exact force
// 40 h n (n the plane's unit normal); each neighbour receives -0.333333 times that force.
#include <string_view>

namespace zolt::forcefield {

inline constexpr double kPlaneForceConstant = 40.0;  // kcal/mol/Å², of the energy k/2 h^2
inline constexpr double kPlaneReaction = -0.333333;  // share of the centre force on each neighbour

inline bool is_planar_type(std::string_view label) {
    return label == "C_2" || label == "C_R" || label == "N_2" || label == "N_R";
}

}  // namespace zolt::forcefield
