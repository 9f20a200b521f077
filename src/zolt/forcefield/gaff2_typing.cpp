/*
 * Gives one molecule its GAFF2 atom types, partial charges and the parameters its types still
 * lack. type_gaff2_molecule answers water and single charged atoms from fixed rules, then looks in
 * the disk cache, and only then runs antechamber, up to three times when sqm's SCF does not
 * converge. All runs for a molecule share one scratch folder, and the search for missing
 * parameters reads the out.mol2 that the last run left there, so it must follow the runs and
 * precede the folder's removal. A new result is checked before it is cached.
 */
#include "zolt/forcefield/gaff2_typing.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>

#include <fmt/format.h>
#include <unistd.h>

#include "zolt/charges/partial_charges.hpp"
#include "zolt/forcefield/ambertools.hpp"
#include "zolt/forcefield/gaff2_cache.hpp"
#include "zolt/forcefield/missing_parameters.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/model/elements.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/external_program.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/log.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::forcefield {
namespace {

namespace fs = std::filesystem;

// Charges in units of the elementary charge. Each pair makes a neutral molecule: -0.8476 + 2 x
// 0.4238 = 0 and -0.834 + 2 x 0.417 = 0.
struct WaterTable {
    double oxygen_charge, hydrogen_charge;
};

WaterTable water_table(WaterModel model) {
    switch (model) {
        case WaterModel::Spce: return {-0.8476, 0.4238};
        case WaterModel::Tip3p:
        default: return {-0.834, 0.417};
    }
}

// A temporary folder removed when it goes out of scope.
struct ScratchFolder {
    // The folder goes with the object, so it is passed on by reference: a copy going out of scope
    // would delete it while the owner still uses it.
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "zolt-gaff2-XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the X's, so the pattern has to
        // be a writable string.
        if (::mkdtemp(pattern.data()) == nullptr) throw Error("cannot create a temporary folder for antechamber");
        path = pattern;
    }
    ~ScratchFolder() {
        // The error_code form does not throw on a failed removal, which matters in a destructor
        // that may run while another exception is under way.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Orders within 0.1 of 1.5, 2 or 3 get their own code and the rest count as single: 1.45 becomes
// "ar", 1.7 becomes "1".
std::string bond_code(double order) {
    if (std::abs(order - 1.5) < 0.1) return "ar";
    if (std::abs(order - 2.0) < 0.1) return "2";
    if (std::abs(order - 3.0) < 0.1) return "3";
    return "1";
}

// MOL2 text of the molecule for antechamber: unique atom names, elements as atom types.
std::string antechamber_input(const MoleculeTemplate& molecule) {
    std::string text = fmt::format("@<TRIPOS>MOLECULE\nMOL\n{} {} 1 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n",
                                   molecule.atoms.size(), molecule.bonds.size());
    for (std::size_t a = 0; a < molecule.atoms.size(); ++a) {
        const Atom& atom = molecule.atoms[a];
        const std::string symbol = mixed_case_symbol(atom.element);
        // The atom number makes the name unique, as in C1, H2, H3. Atoms are written in the
        // molecule's order, on which the matching of the results by index depends.
        fmt::format_to(std::back_inserter(text), "{} {}{} {:.6f} {:.6f} {:.6f} {} 1 MOL 0.0\n", a + 1, symbol, a + 1,
                       atom.position.x(), atom.position.y(), atom.position.z(), symbol);
    }
    text += "@<TRIPOS>BOND\n";
    for (std::size_t b = 0; b < molecule.bonds.size(); ++b) {
        const Bond& bond = molecule.bonds[b];
        // MOL2 counts atoms and bonds from 1, the template from 0.
        fmt::format_to(std::back_inserter(text), "{} {} {} {}\n", b + 1, bond.i + 1, bond.j + 1, bond_code(bond.order));
    }
    return text;
}

// sqm settings for molecules whose SCF does not converge with antechamber's defaults: more
// iterations, full diagonalisation in every step and more DIIS attempts.
constexpr const char* kHardScfKeywords =
    "qm_theory='AM1', grms_tol=0.0005, scfconv=1.d-10, ndiis_attempts=700, itrmax=10000, pseudo_diag=0,";

// Either typed is set or failure holds a message. scf_failed marks the one kind of failure that
// run_antechamber tries again.
struct AntechamberRun {
    bool scf_failed = false;     // sqm's SCF did not converge
    std::string failure;         // the failure's message, when the run failed
    std::optional<io::Mol2Data> typed;
    std::string output;
};

// One antechamber run in `scratch` on the molecule's coordinates.
AntechamberRun antechamber_once(const AmberTools& tools, const ScratchFolder& scratch, const MoleculeTemplate& molecule,
                                const std::string& name, const Gaff2Options& options, long net, const char* keywords) {
    util::write_file_atomic((scratch.path / "in.mol2").string(), antechamber_input(molecule));
    std::error_code ec;
    // The scratch folder is reused between attempts. Without this, results of an earlier attempt
    // could pass for those of the present one; a file that is not there is no error.
    fs::remove(scratch.path / "out.mol2", ec);
    fs::remove(scratch.path / "sqm.out", ec);
    std::vector<std::string> args = {"-i", "in.mol2", "-fi", "mol2", "-o", "out.mol2", "-fo", "mol2", "-at", "gaff2",
                                     "-rn", "MOL", "-pf", "y", "-dr", "no"};
    // Under other charge methods antechamber is asked for types only, and the net charge does not
    // reach it.
    if (options.charges == ChargeMethod::Am1Bcc) {
        args.insert(args.end(), {"-c", "bcc", "-nc", fmt::format("{}", net)});
        if (keywords != nullptr) args.insert(args.end(), {"-ek", keywords});
    }
    AntechamberRun run;
    // A failed program becomes a failure message instead of an exception, so that the caller can
    // look at the cause and decide whether to try again.
    try {
        run.output = util::run_program_checked({tools.antechamber, args, scratch.path.string(), std::chrono::seconds(3600)}).output;
    } catch (const Error& e) {
        // A failed charge calculation leaves sqm's own account in sqm.out.
        std::string sqm;
        if (fs::exists(scratch.path / "sqm.out", ec)) {
            const std::string text = util::read_file((scratch.path / "sqm.out").string());
            // Failures without this message, a missing sqm.out included, leave scf_failed false
            // and are not retried.
            run.scf_failed = text.find("No convergence in SCF") != std::string::npos;
            sqm = "\nsqm.out ends:" + util::output_tail(text, 6);
        }
        run.failure = e.what() + sqm;
        return run;
    }
    const fs::path out = scratch.path / "out.mol2";
    // The program can end without an error and still leave no output file.
    if (!fs::exists(out, ec)) {
        run.failure = "antechamber wrote no result:" + util::output_tail(run.output);
        return run;
    }
    // This lies outside the try block, so an exception from reading or parsing the result goes
    // straight to the caller and causes no retry.
    run.typed = io::parse_mol2_internal(util::read_text_file_as(out.string(), fmt::format("antechamber's MOL2 of molecule {}", name)));
    return run;
}

// antechamber's types and charges; where sqm's SCF does not converge, again from a relaxed
// geometry, then with the settings for hard cases.
AntechamberRun run_antechamber(const AmberTools& tools, const ScratchFolder& scratch, const MoleculeTemplate& molecule,
                               const std::string& name, const Gaff2Options& options, long net) {
    AntechamberRun run = antechamber_once(tools, scratch, molecule, name, options, net, nullptr);
    // Returns on success and also on failures other than the SCF's, which a new geometry is not
    // expected to cure; the caller tells them apart by whether typed is set.
    if (!run.scf_failed) return run;
    // Only a copy is relaxed. The new coordinates serve the charge calculation and do not reach
    // the caller's molecule.
    MoleculeTemplate relaxed = molecule;
    relax_template(relaxed, template_relaxation());
    util::logger().info("GAFF2: sqm's SCF did not converge for molecule {}; trying again from a relaxed geometry", name);
    run = antechamber_once(tools, scratch, relaxed, name, options, net, nullptr);
    if (!run.scf_failed) return run;
    util::logger().info("GAFF2: sqm's SCF did not converge for molecule {}; trying again with {}", name, kHardScfKeywords);
    // The last attempt keeps the relaxed geometry and changes only the sqm settings.
    run = antechamber_once(tools, scratch, relaxed, name, options, net, kHardScfKeywords);
    if (!run.scf_failed) return run;
    throw Error(fmt::format("AM1-BCC charges of molecule {} could not be computed: sqm's SCF did not converge (from the "
                            "cell's geometry, from a relaxed geometry and with the settings for hard cases). Use "
                            "Gasteiger charges for this cell (charges: gasteiger).\n{}",
                            name, run.failure));
}

Gaff2Molecule type_with_antechamber(const MoleculeTemplate& molecule, const std::string& name, const Gaff2Options& options,
                                    const AmberTools& tools) {
    // Has to live to the end of the function, because find_missing_parameters still reads out.mol2
    // from it.
    const ScratchFolder scratch;
    // Formal charges are stored as floats, so the sum is rounded to a whole number, both for
    // antechamber's -nc and for the final correction.
    const double net = std::accumulate(molecule.atoms.begin(), molecule.atoms.end(), 0.0,
                                       [](double s, const Atom& a) { return s + a.formal_charge; });
    const AntechamberRun run = run_antechamber(tools, scratch, molecule, name, options, std::lround(net));
    if (!run.typed) throw Error(fmt::format("GAFF2 typing of molecule {} failed: {}", name, run.failure));
    const io::Mol2Data& typed = *run.typed;
    // Types and charges are matched to atoms by index alone, which means nothing if the counts
    // differ.
    if (typed.atoms.size() != molecule.atoms.size()) {
        throw Error(fmt::format("GAFF2 typing of molecule {} failed: antechamber returned {} atoms for {}", name,
                                typed.atoms.size(), molecule.atoms.size()));
    }
    Gaff2Molecule m;
    for (std::size_t a = 0; a < typed.atoms.size(); ++a) {
        const std::string& type = typed.atoms[a].atom_type;
        // GAFF2 types are written in lower case, so a type with a capital letter is not one: "cl"
        // passes, "Cl" is refused. DU is antechamber's mark for an atom it could not type.
        if (type.empty() || type == "DU" || util::ascii_lower(type) != type) {
            throw Error(fmt::format("GAFF2 typing of molecule {} failed: atom {} ({}) has no GAFF2 type (antechamber "
                                    "gave '{}'):{}",
                                    name, a + 1, mixed_case_symbol(molecule.atoms[a].element), type, util::output_tail(run.output)));
        }
        m.types.push_back(type);
        m.charges.push_back(typed.atoms[a].charge);
    }
    // Replaces all charges stored in the loop above, since antechamber was not asked to compute
    // any in this case. The work is done on a copy because the molecule is const.
    if (options.charges == ChargeMethod::Gasteiger) {
        MoleculeTemplate copy = molecule;
        charges::assign_partial_charges(copy);
        for (std::size_t a = 0; a < copy.atoms.size(); ++a) m.charges[a] = copy.atoms[a].charge;
    }
    // Must follow the Gasteiger replacement, which would otherwise overwrite the corrected
    // charges. It removes the small remainder left by charges rounded to a few decimals.
    neutralise(m.charges, static_cast<double>(std::lround(net)));
    const MissingParameters missing = find_missing_parameters(tools, scratch.path.string(), "out.mol2", name);
    m.parameters = missing.frcmod;
    m.ignored_parameters = missing.ignored;
    return m;
}

}  // namespace

namespace {

// The value of a name in a table, or zolt::Error "unknown WHAT 'NAME' (expected A or B)".
template <typename Value, std::size_t N>
Value from_name(const std::pair<std::string_view, Value> (&table)[N], const std::string& name, const char* what) {
    std::string expected;
    // The list of names for the message grows while searching and is dropped on a match. Three
    // names read "a, b or c": a comma before the second, "or" before the last.
    for (std::size_t k = 0; k < N; ++k) {
        if (table[k].first == name) return table[k].second;
        expected += (k == 0 ? "" : k + 1 == N ? " or " : ", ") + std::string(table[k].first);
    }
    throw Error(fmt::format("unknown {} '{}' (expected {})", what, name, expected));
}

// The reverse of from_name: the first name with this value, or an empty string when the table does
// not hold it.
template <typename Value, std::size_t N>
std::string name_of(const std::pair<std::string_view, Value> (&table)[N], Value value) {
    for (const auto& [name, v] : table) {
        if (v == value) return std::string(name);
    }
    return "";
}

}  // namespace

ChargeMethod parse_charge_method(const std::string& text) { return from_name(kChargeMethodNames, text, "charge method"); }
void refuse_unsupported_water_model(const std::string& text) {
    // OPC puts its negative charge on a massless fourth site, which neither our relaxation nor
    // the LAMMPS export carries.
    if (text == "opc") {
        throw Error("water model 'opc' is not supported: it is a four-site model (a massless charge site besides "
                    "O, H, H); use tip3p or spce");
    }
}

WaterModel parse_water_model(const std::string& text) {
    // Asked before the table, so that opc gets the message with the reason instead of the general
    // one about an unknown name.
    refuse_unsupported_water_model(text);
    return from_name(kWaterModelNames, text, "water model");
}
std::string display_name(ChargeMethod method) { return name_of(kChargeMethodNames, method); }
std::string display_name(WaterModel model) { return name_of(kWaterModelNames, model); }

// Judges by elements and bonds alone; the order of the atoms and their names play no part.
bool is_water(const MoleculeTemplate& molecule) {
    if (molecule.atoms.size() != 3 || molecule.bonds.size() != 2) return false;
    // 3 is one past the last index and means that no oxygen has been found yet. Three hydrogens
    // leave it there and are rejected after the loop.
    std::size_t oxygen = 3;
    for (std::size_t a = 0; a < 3; ++a) {
        const std::uint32_t z = atomic_number_of(molecule.atoms[a].element);
        if (z == 8) oxygen = a;
        else if (z != 1) return false;
    }
    if (oxygen == 3) return false;
    for (const Bond& b : molecule.bonds) {
        // Both bonds must end at the oxygen, so a chain O-H-H is not taken for water.
        if (b.i != oxygen && b.j != oxygen) return false;
    }
    return true;
}

// Spreads the difference evenly, so that charges keep their distances from one another. Three
// charges that sum to 0.003 with a net charge of 0 are each shifted by -0.001. An empty list is
// left alone, as the shift would divide by zero.
void neutralise(std::vector<double>& charges, double net) {
    if (charges.empty()) return;
    // Twice, since the first correction is itself rounded.
    for (int pass = 0; pass < 2; ++pass) {
        const double sum = std::accumulate(charges.begin(), charges.end(), 0.0);
        const double shift = (net - sum) / static_cast<double>(charges.size());
        for (double& q : charges) q += shift;
    }
}

// The first of these that is set wins: the option, ZOLT_CACHE_DIR, XDG_CACHE_HOME, HOME, the
// temporary folder. An empty variable counts as not set. The first two are used exactly as given,
// while the shared places get a subfolder of their own.
std::string gaff2_cache_folder(const Gaff2Options& options) {
    if (!options.cache_folder.empty()) return options.cache_folder;
    if (const char* dir = std::getenv("ZOLT_CACHE_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
        return (fs::path(xdg) / "zolt").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return (fs::path(home) / ".cache" / "zolt").string();
    }
    return (fs::temp_directory_path() / "zolt-cache").string();
}

// Water and ions are settled before AmberTools is located, so this function types them without
// needing it.
Gaff2Molecule type_gaff2_molecule(const MoleculeTemplate& molecule, const std::string& name,
                                  const Gaff2Options& options) {
    if (is_water(molecule)) {
        const WaterTable w = water_table(options.water);
        Gaff2Molecule m;
        // Tells assign_gaff2 to add the parameter file of the chosen water model.
        m.water = true;
        for (const Atom& a : molecule.atoms) {
            const bool oxygen = atomic_number_of(a.element) == 8;
            m.types.push_back(oxygen ? "OW" : "HW");
            m.charges.push_back(oxygen ? w.oxygen_charge : w.hydrogen_charge);
        }
        return m;
    }
    // A single atom without a formal charge does not stop here and goes on to the cache and
    // antechamber.
    if (molecule.atoms.size() == 1 && molecule.atoms[0].formal_charge != 0.0f) {
        const Atom& a = molecule.atoms[0];
        const float q = a.formal_charge;
        Gaff2Molecule m;
        // The ion sets name monovalent ions by symbol and sign: "Na+", "Cl-".
        const int magnitude = static_cast<int>(std::lround(std::abs(q)));
        // The magnitude is written only when it is not 1: a magnesium ion of charge 2 becomes
        // "Mg2+", chloride "Cl-".
        m.types.push_back(mixed_case_symbol(a.element) + (magnitude == 1 ? "" : fmt::format("{}", magnitude)) + (q > 0 ? "+" : "-"));
        m.charges.push_back(q);
        return m;
    }
    const AmberTools tools = locate_ambertools();
    // Built from the molecule, the options and the tools but not from the name, so the same
    // molecule is found again under another name.
    const std::string key = gaff2_cache_key(molecule, options, tools);
    const std::string path = gaff2_cache_path((fs::path(gaff2_cache_folder(options)) / "gaff2").string(), key);
    if (auto cached = read_gaff2_cache(path, key, molecule, gaff2_dat(tools), name)) {
        util::logger().info("GAFF2 types and charges of {} taken from the cache ({})", name, path);
        return *cached;
    }
    Gaff2Molecule m = type_with_antechamber(molecule, name, options, tools);
    // Checked before writing, so that an unusable result ends in an error and is not stored for
    // later runs to find.
    if (const std::string fault = gaff2_typing_fault(molecule, m, gaff2_dat(tools)); !fault.empty()) {
        throw Error(fmt::format("GAFF2 typing of molecule {} failed: AmberTools' result is not usable: {}", name, fault));
    }
    write_gaff2_cache(path, key, m);
    return m;
}

}  // namespace zolt::forcefield
