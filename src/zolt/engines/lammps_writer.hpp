#pragma once
// LAMMPS input of a cell in its force field (UFF, or GAFF2 when the system carries it): a data
// file (atom style full: atoms, types and topology) and four input scripts. `cell.in.init` holds
// every line that must precede read_data to evaluate the force field exactly as our evaluation
// does, `cell.in.settings` every coefficient that must follow it (so a data file that LAMMPS
// wrote itself reads back the same way), `cell.in.production` switches to the production styles
// (Lennard-Jones with long-range Coulomb by PPPM, SHAKE on water), and `cell.in` includes them
// around read_data and adds an editable run section. The cell is written in LAMMPS's restricted
// triclinic form (a along x, b in the xy plane), the positions rotated with it.
#include <string>
#include <vector>

#include "zolt/model/system.hpp"

namespace zolt::engines {

struct LammpsRunSettings {
    double cutoff = 6.0;         // non-bonded cutoff, Å
    double temperature = 300.0;  // of the velocities and the thermostat in the run section, K
    bool relaxed = false;        // relaxed by us: MD starts without a minimisation (else 300 steps)
};

// The five file paths of a data path: "cell.data" (suffix in any letter case) gives cell.data,
// cell.in.init, cell.in.settings, cell.in.production and cell.in; a path without the ".data"
// suffix gains it.
struct LammpsPaths {
    std::string data, init, settings, production, input;
    static LammpsPaths of(const std::string& data_path);
    std::vector<std::string> all() const { return {data, init, settings, production, input}; }
};

// The five texts, in the order of LammpsPaths.
struct LammpsTexts {
    std::string data, init, settings, production, input;
};

// The texts for a builder system. Molecule ids are the residue numbers when every atom has
// one, otherwise the connected components of the bonds. Image flags make every bonded molecule
// whole. Throws zolt::Error naming the first atom without parameters, or for a cell that
// cannot be written (singular or left-handed).
LammpsTexts lammps_texts(const zolt::System& system, const LammpsRunSettings& settings, const LammpsPaths& paths);

}  // namespace zolt::engines
