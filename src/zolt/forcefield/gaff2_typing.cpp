#include "zolt/forcefield/gaff2_typing.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include <fmt/format.h>
#include <unistd.h>

#include "zolt/charges/partial_charges.hpp"
#include "zolt/forcefield/ambertools.hpp"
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

// Bumped when the typing procedure changes, so that old cache entries are not reused.
constexpr int kCacheVersion = 1;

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

std::string symbol_of(const Atom& atom) {
    const std::uint32_t z = atomic_number_of(atom.element);
    return z == 0 ? atom.element : std::string(mixed_case_symbol(z));
}

// The molecule's graph and the options, in a text that keys the cache.
std::string cache_key(const MoleculeTemplate& molecule, const Gaff2Options& options) {
    std::string key = fmt::format("zolt gaff2 typing v{}; charges {}\n", kCacheVersion, display_name(options.charges));
    for (const Atom& a : molecule.atoms) key += fmt::format("{} {}\n", symbol_of(a), a.formal_charge);
    for (const Bond& b : molecule.bonds) key += fmt::format("{} {} {}\n", b.i, b.j, b.order);
    return key;
}

std::string hash_hex(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return fmt::format("{:016x}", h);
}

// Cache file: the key, a line "----", one line "TYPE CHARGE" per atom, a line "----", the frcmod.
std::string cache_text(const std::string& key, const Gaff2Molecule& m) {
    std::string text = key + "----\n";
    for (std::size_t a = 0; a < m.types.size(); ++a) text += fmt::format("{} {}\n", m.types[a], m.charges[a]);
    return text + "----\n" + m.parameters;
}

std::optional<Gaff2Molecule> read_cache(const std::string& path, const std::string& key, std::size_t atoms) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    std::string text;
    try {
        text = util::read_file(path);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!text.starts_with(key + "----\n")) return std::nullopt;
    const std::size_t body = key.size() + 5;
    const std::size_t end = text.find("----\n", body);
    if (end == std::string::npos) return std::nullopt;
    Gaff2Molecule m;
    for (std::string_view line : util::split_lines(std::string_view(text).substr(body, end - body))) {
        const auto f = util::split_whitespace(line);
        if (f.size() != 2) return std::nullopt;
        m.types.emplace_back(f[0]);
        try {
            m.charges.push_back(util::parse_f64(f[1]));
        } catch (const Error&) {
            return std::nullopt;
        }
    }
    if (m.types.size() != atoms) return std::nullopt;
    m.parameters = text.substr(end + 5);
    m.from_cache = true;
    return m;
}

// A temporary folder removed when it goes out of scope.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "zolt-gaff2-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw Error("cannot create a temporary folder for antechamber");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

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
        const std::string symbol = symbol_of(atom);
        fmt::format_to(std::back_inserter(text), "{} {}{} {:.6f} {:.6f} {:.6f} {} 1 MOL 0.0\n", a + 1, symbol, a + 1,
                       atom.position.x(), atom.position.y(), atom.position.z(), symbol);
    }
    text += "@<TRIPOS>BOND\n";
    for (std::size_t b = 0; b < molecule.bonds.size(); ++b) {
        const Bond& bond = molecule.bonds[b];
        fmt::format_to(std::back_inserter(text), "{} {} {} {}\n", b + 1, bond.i + 1, bond.j + 1, bond_code(bond.order));
    }
    return text;
}

Gaff2Molecule run_antechamber(const MoleculeTemplate& molecule, const std::string& name, const Gaff2Options& options) {
    const AmberTools tools = locate_ambertools();
    const ScratchFolder scratch;
    util::write_file_atomic((scratch.path / "in.mol2").string(), antechamber_input(molecule));
    const double net = std::accumulate(molecule.atoms.begin(), molecule.atoms.end(), 0.0,
                                       [](double s, const Atom& a) { return s + a.formal_charge; });
    std::vector<std::string> args = {"-i", "in.mol2", "-fi", "mol2", "-o", "out.mol2", "-fo", "mol2", "-at", "gaff2",
                                     "-rn", "MOL", "-pf", "y", "-dr", "no"};
    if (options.charges == ChargeMethod::Am1Bcc) {
        args.insert(args.end(), {"-c", "bcc", "-nc", fmt::format("{}", std::lround(net))});
    }
    util::ProgramResult run;
    try {
        run = util::run_program_checked({tools.antechamber, args, scratch.path.string(), std::chrono::seconds(3600)});
    } catch (const Error& e) {
        // A failed charge calculation leaves sqm's own account in sqm.out.
        std::string sqm;
        std::error_code ec;
        if (fs::exists(scratch.path / "sqm.out", ec)) {
            sqm = "\nsqm.out ends:" + util::output_tail(util::read_file((scratch.path / "sqm.out").string()), 6);
        }
        throw Error(fmt::format("GAFF2 typing of molecule {} failed: {}{}", name, e.what(), sqm));
    }
    const fs::path out = scratch.path / "out.mol2";
    std::error_code ec;
    if (!fs::exists(out, ec)) {
        throw Error(fmt::format("GAFF2 typing of molecule {} failed: antechamber wrote no result:{}", name,
                                util::output_tail(run.output)));
    }
    const io::Mol2Data typed = io::parse_mol2_internal(
        util::read_text_file_as(out.string(), fmt::format("antechamber's MOL2 of molecule {}", name)));
    if (typed.atoms.size() != molecule.atoms.size()) {
        throw Error(fmt::format("GAFF2 typing of molecule {} failed: antechamber returned {} atoms for {}", name,
                                typed.atoms.size(), molecule.atoms.size()));
    }
    Gaff2Molecule m;
    for (std::size_t a = 0; a < typed.atoms.size(); ++a) {
        const std::string& type = typed.atoms[a].atom_type;
        if (type.empty() || type == "DU" || util::ascii_lower(type) != type) {
            throw Error(fmt::format("GAFF2 typing of molecule {} failed: atom {} ({}) has no GAFF2 type (antechamber "
                                    "gave '{}'):{}",
                                    name, a + 1, symbol_of(molecule.atoms[a]), type, util::output_tail(run.output)));
        }
        m.types.push_back(type);
        m.charges.push_back(typed.atoms[a].charge);
    }
    if (options.charges == ChargeMethod::Gasteiger) {
        MoleculeTemplate copy = molecule;
        charges::assign_partial_charges(copy);
        for (std::size_t a = 0; a < copy.atoms.size(); ++a) m.charges[a] = copy.atoms[a].charge;
    }
    neutralise(m.charges, static_cast<double>(std::lround(net)));
    try {
        util::run_program_checked({tools.parmchk2, {"-i", "out.mol2", "-f", "mol2", "-o", "missing.frcmod", "-s", "gaff2"},
                                   scratch.path.string(), std::chrono::seconds(600)});
    } catch (const Error& e) {
        throw Error(fmt::format("GAFF2 parameters of molecule {}: {}", name, e.what()));
    }
    m.parameters = util::read_text_file_as((scratch.path / "missing.frcmod").string(),
                                           fmt::format("parmchk2's frcmod of molecule {}", name));
    return m;
}

}  // namespace

namespace {

// The value of a name in a table, or zolt::Error "unknown WHAT 'NAME' (expected A or B)".
template <typename Value, std::size_t N>
Value from_name(const std::pair<std::string_view, Value> (&table)[N], const std::string& name, const char* what) {
    std::string expected;
    for (std::size_t k = 0; k < N; ++k) {
        if (table[k].first == name) return table[k].second;
        expected += (k == 0 ? "" : k + 1 == N ? " or " : ", ") + std::string(table[k].first);
    }
    throw Error(fmt::format("unknown {} '{}' (expected {})", what, name, expected));
}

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
    refuse_unsupported_water_model(text);
    return from_name(kWaterModelNames, text, "water model");
}
std::string display_name(ChargeMethod method) { return name_of(kChargeMethodNames, method); }
std::string display_name(WaterModel model) { return name_of(kWaterModelNames, model); }

bool is_water(const MoleculeTemplate& molecule) {
    if (molecule.atoms.size() != 3 || molecule.bonds.size() != 2) return false;
    std::size_t oxygen = 3;
    for (std::size_t a = 0; a < 3; ++a) {
        const std::uint32_t z = atomic_number_of(molecule.atoms[a].element);
        if (z == 8) oxygen = a;
        else if (z != 1) return false;
    }
    if (oxygen == 3) return false;
    for (const Bond& b : molecule.bonds) {
        if (b.i != oxygen && b.j != oxygen) return false;
    }
    return true;
}

void neutralise(std::vector<double>& charges, double net) {
    if (charges.empty()) return;
    // Twice, since the first correction is itself rounded.
    for (int pass = 0; pass < 2; ++pass) {
        const double sum = std::accumulate(charges.begin(), charges.end(), 0.0);
        const double shift = (net - sum) / static_cast<double>(charges.size());
        for (double& q : charges) q += shift;
    }
}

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

Gaff2Molecule type_gaff2_molecule(const MoleculeTemplate& molecule, const std::string& name,
                                  const Gaff2Options& options) {
    if (is_water(molecule)) {
        const WaterTable w = water_table(options.water);
        Gaff2Molecule m;
        m.water = true;
        for (const Atom& a : molecule.atoms) {
            const bool oxygen = atomic_number_of(a.element) == 8;
            m.types.push_back(oxygen ? "OW" : "HW");
            m.charges.push_back(oxygen ? w.oxygen_charge : w.hydrogen_charge);
        }
        return m;
    }
    if (molecule.atoms.size() == 1 && molecule.atoms[0].formal_charge != 0.0f) {
        const Atom& a = molecule.atoms[0];
        const float q = a.formal_charge;
        Gaff2Molecule m;
        // The ion sets name monovalent ions by symbol and sign: "Na+", "Cl-".
        const int magnitude = static_cast<int>(std::lround(std::abs(q)));
        m.types.push_back(symbol_of(a) + (magnitude == 1 ? "" : fmt::format("{}", magnitude)) + (q > 0 ? "+" : "-"));
        m.charges.push_back(q);
        return m;
    }
    const std::string key = cache_key(molecule, options);
    const fs::path folder = fs::path(gaff2_cache_folder(options)) / "gaff2";
    const std::string path = (folder / (hash_hex(key) + ".txt")).string();
    if (auto cached = read_cache(path, key, molecule.atoms.size())) {
        util::logger().info("GAFF2 types and charges of {} taken from the cache ({})", name, path);
        return *cached;
    }
    Gaff2Molecule m = run_antechamber(molecule, name, options);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) {
        try {
            util::write_file_atomic(path, cache_text(key, m));
        } catch (const Error& e) {
            util::logger().warn("GAFF2 cache not written ({}): {}", path, e.what());
        }
    }
    return m;
}

}  // namespace zolt::forcefield
