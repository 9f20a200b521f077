#pragma once
// Where the AmberTools programs and parameter files are: the programs on PATH (or beside the
// running program, as in a Python environment's scripts folder), the parameter files under
// AMBERHOME (or the environment the programs belong to).
#include <string>

#include "zolt/forcefield/amber_parameters.hpp"

namespace zolt::forcefield {

struct AmberTools {
    std::string antechamber, parmchk2;
    std::string parameter_folder;  // holding gaff2.dat, frcmod.tip3p, ...
    // What identifies the installation's typing: its package version where the environment
    // records one ("unknown" otherwise) and a fingerprint of gaff2.dat's text.
    std::string version;
};

// Throws zolt::Error, saying how to install AmberTools, when a program or gaff2.dat is missing.
AmberTools locate_ambertools();

// gaff2.dat of an installation, read once per process.
const AmberParameterSet& gaff2_dat(const AmberTools& tools);

}  // namespace zolt::forcefield
