#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "zolt/construct/polymer_params.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::construct {

// A group that ends a chain in place of a cap atom: its anchor bonds to the chain's end atom
// where the attachment point (element R) was.
struct EndGroup {
    MoleculeTemplate molecule;  // the attachment point included
    std::size_t attachment = 0;
    std::size_t anchor = 0;
    double bond_order = 1.0;    // of the attachment bond, kept for the bond to the chain
};

// The end group of SMILES `smiles` at chain end `end` ("head" or "tail"): the bonded graph
// alone, or with relaxed coordinates (prepare_template) when `with_coordinates`.
// Throws zolt::Error "The {end} end group '{smiles}' needs exactly one attachment point (*);
// it has {n}", "... its attachment point is bonded to nothing", or the SMILES reader's error.
EndGroup read_end_group(std::string_view end, const std::string& smiles, bool with_coordinates);

// The head and tail groups of `params`, absent where the chain keeps its cap.
struct ChainEnds {
    std::optional<EndGroup> head, tail;
    static ChainEnds of(const PolymerParams& params, bool with_coordinates);
};

// The positions of `group`'s atoms bonded to `end_atom` along `outward` (unit) at `length` Å,
// its attachment bond pointing back at `end_atom`, turned about that bond to the angle (of
// twelve) that keeps its atoms furthest from `neighbours`.
std::vector<Eigen::Vector3d> place_end_group(const EndGroup& group, const Eigen::Vector3d& end_atom,
                                             const Eigen::Vector3d& outward, double length,
                                             const std::vector<Eigen::Vector3d>& neighbours);

}  // namespace zolt::construct
