#pragma once
#include <cstdint>
#include <string>

namespace zolt {

// What an atom selection can see of one atom of a trajectory. Filled by the trajectory readers,
// read by the selection language.
struct AtomInfo {
    std::string element;         // element symbol or label; compared ignoring ASCII case
    std::string res_name;        // residue name; compared ignoring ASCII case
    std::uint64_t index = 0;     // zero-based index into the trajectory arrays
    std::uint64_t type_id = 0;   // numeric atom type
};

}  // namespace zolt
