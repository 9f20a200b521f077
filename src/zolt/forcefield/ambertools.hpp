#pragma once
// Where the AmberTools programs and parameter files are: the programs on PATH (or beside the
// running program, as in a Python environment's scripts folder), the parameter files under
// AMBERHOME (or the environment the programs belong to).
#include <string>

namespace zolt::forcefield {

struct AmberTools {
    std::string antechamber, parmchk2;
    std::string parameter_folder;  // holding gaff2.dat, frcmod.tip3p, ...
};

// Throws zolt::Error, saying how to install AmberTools, when a program or gaff2.dat is missing.
AmberTools locate_ambertools();

}  // namespace zolt::forcefield
