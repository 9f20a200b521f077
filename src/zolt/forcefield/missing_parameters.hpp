#pragma once
// The parameters a typed molecule needs beyond gaff2.dat, from parmchk2. parmchk2 of some
// AmberTools builds does not give the same answer twice: some runs miss part of gaff2.dat, list
// what they missed as missing (with stand-in values) and choose other stand-ins for the true
// gaps. A correct run lists nothing that gaff2.dat has (and the correct runs seen all gave one
// answer), so runs are repeated until one is correct, and whatever the answer taken lists that
// gaff2.dat has is dropped, so that gaff2.dat's own parameters stand.
#include <cstddef>
#include <string>

#include "zolt/forcefield/ambertools.hpp"

namespace zolt::forcefield {

struct MissingParameters {
    std::string frcmod;        // the entries gaff2.dat lacks
    std::size_t ignored = 0;   // entries of the answer taken that gaff2.dat has (0 for a correct run)
    std::size_t runs = 0;      // parmchk2 runs made
};

// Runs parmchk2 on `mol2` (antechamber's typed output, in `folder`) until a run is correct, at
// most `max_runs` times. Without a correct run it takes the answer seen most often with its
// gaff2.dat entries dropped, and says so in a warning naming `name`. Throws zolt::Error naming
// `name` when parmchk2 fails.
MissingParameters find_missing_parameters(const AmberTools& tools, const std::string& folder, const std::string& mol2,
                                          const std::string& name, std::size_t max_runs = 10);

}  // namespace zolt::forcefield
