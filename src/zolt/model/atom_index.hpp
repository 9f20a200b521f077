#pragma once
#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt {

// Throws InternalFault unless `index` addresses one of `n_atoms` atoms. Callers check every
// index before they change or compute anything.
inline void require_atom_index(std::uint64_t index, std::size_t n_atoms) {
    if (index >= n_atoms) {
        throw InternalFault(fmt::format("atom index {} is out of range for a system of {} atoms", index, n_atoms));
    }
}

}  // namespace zolt
