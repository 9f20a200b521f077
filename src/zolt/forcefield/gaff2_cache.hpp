#pragma once
// The cache of GAFF2-typed molecules: one file per molecule graph, charge method and AmberTools
// installation, holding the types, charges and missing parameters of one typing. An entry is
// used only when it passes the same checks as a fresh typing; anything else is typed again.
#include <optional>
#include <string>

#include "zolt/forcefield/amber_parameters.hpp"
#include "zolt/forcefield/ambertools.hpp"
#include "zolt/forcefield/gaff2_typing.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::forcefield {

// The text that keys an entry: the typing scheme's version, the installation (version and
// gaff2.dat fingerprint), the charge method and the molecule's graph. An entry written under
// another key is never read.
std::string gaff2_cache_key(const MoleculeTemplate& molecule, const Gaff2Options& options, const AmberTools& tools);

// The file of a key in the cache folder.
std::string gaff2_cache_path(const std::string& folder, const std::string& key);

// What is wrong with a typing of `molecule`, or "" when it is sound: one type and one finite
// charge per atom, charges summing to the molecule's formal charge, parameters that read as a
// modification file of finite numbers, and Lennard-Jones parameters for every type in
// `base` or those parameters.
std::string gaff2_typing_fault(const MoleculeTemplate& molecule, const Gaff2Molecule& typed,
                               const AmberParameterSet& base);

// The entry at `path` when it exists, was written under `key` and passes gaff2_typing_fault.
// An entry that exists but does not pass is reported with a warning naming the file and
// `name`, and not returned.
std::optional<Gaff2Molecule> read_gaff2_cache(const std::string& path, const std::string& key,
                                              const MoleculeTemplate& molecule, const AmberParameterSet& base,
                                              const std::string& name);

// Writes an entry (atomically; a failure is a warning, the typing stands).
void write_gaff2_cache(const std::string& path, const std::string& key, const Gaff2Molecule& typed);

}  // namespace zolt::forcefield
