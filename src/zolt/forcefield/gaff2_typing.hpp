#pragma once
// GAFF2 atom types and charges of one molecule: water and monatomic ions from the chosen water
// model's tables, every other molecule typed by antechamber (with AM1-BCC charges from sqm, or
// our Gasteiger charges), its missing parameters supplied by parmchk2 (missing_parameters).
// Results are cached by the molecule's graph, the options and the AmberTools installation in a
// user cache folder (gaff2_cache).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/model/atom.hpp"

namespace zolt::forcefield {

enum class ChargeMethod { Am1Bcc, Gasteiger };
enum class WaterModel { Tip3p, Spce };

struct Gaff2Options {
    ChargeMethod charges = ChargeMethod::Am1Bcc;
    WaterModel water = WaterModel::Tip3p;
    // Cache folder; empty: ZOLT_CACHE_DIR, else $XDG_CACHE_HOME/zolt, else ~/.cache/zolt.
    std::string cache_folder;
};

// The choices by the names recipes, the command line and Python spell them.
inline constexpr std::pair<std::string_view, ChargeMethod> kChargeMethodNames[] = {{"am1bcc", ChargeMethod::Am1Bcc},
                                                                                   {"gasteiger", ChargeMethod::Gasteiger}};
inline constexpr std::pair<std::string_view, WaterModel> kWaterModelNames[] = {{"tip3p", WaterModel::Tip3p},
                                                                               {"spce", WaterModel::Spce}};

// A choice by its name; the parsers throw zolt::Error listing the names.
ChargeMethod parse_charge_method(const std::string& text);
WaterModel parse_water_model(const std::string& text);
// Refuses a water model of the field that zolt does not carry ("opc": four sites) with a
// zolt::Error saying why and what is supported; other names pass.
void refuse_unsupported_water_model(const std::string& text);
std::string display_name(ChargeMethod method);
std::string display_name(WaterModel model);

struct Gaff2Molecule {
    std::vector<std::string> types;  // per atom
    std::vector<double> charges;     // per atom, summing to the net formal charge to 1e-12
    std::string parameters;          // frcmod text of the parameters gaff2.dat lacks (may be empty)
    bool water = false;              // a rigid water molecule
    bool from_cache = false;
    std::size_t ignored_parameters = 0;  // parmchk2 entries dropped because gaff2.dat has them
};

// Types a whole molecule (its coordinates those of one connected molecule, not cut by a cell);
// `name` names it in messages. Where sqm's SCF does not converge, it is tried again from a
// relaxed geometry and then with settings for hard cases. Throws zolt::Error naming the
// molecule (and the atom, where one is at fault) with the tool's own message when antechamber,
// sqm or parmchk2 fails, and the installation hint when AmberTools is missing.
Gaff2Molecule type_gaff2_molecule(const MoleculeTemplate& molecule, const std::string& name,
                                  const Gaff2Options& options);

// Whether a molecule is water (an oxygen bonded to two hydrogens and nothing else).
bool is_water(const MoleculeTemplate& molecule);

// Spreads the difference between the charges' sum and `net` evenly over the atoms.
void neutralise(std::vector<double>& charges, double net);

// The folder the cache files go to (see Gaff2Options::cache_folder).
std::string gaff2_cache_folder(const Gaff2Options& options);

}  // namespace zolt::forcefield
