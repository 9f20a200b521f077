#pragma once
#include <cstdint>
#include <string>

namespace zolt {

// What a selection query can see of one trajectory atom.
struct AtomInfo {
    std::string element;        // element symbol or label; compared ignoring ASCII case
    std::string res_name;       // residue name; compared ignoring ASCII case
    std::uint64_t index = 0;    // zero-based index in the trajectory arrays
    std::uint64_t type_id = 0;  // numeric atom type
    std::uint64_t molecule = 0; // molecule id (dump "mol" column, .gro residue number); 0: none
};

}  // namespace zolt
