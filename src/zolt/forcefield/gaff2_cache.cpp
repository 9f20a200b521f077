/*
 * Keeps a finished typing as a text file named by a hash of its key, and reads it back if it still
 * fits the molecule. The key comes first, the path is derived from it, and the same key must be
 * given to reading and writing because it also heads the file. Reading parses the text and then
 * runs the typing checks on the result; a failure at either step becomes a reason string, logged
 * in one warning before an empty result is returned. An Error while writing is logged, not passed
 * on.
 */
#include "zolt/forcefield/gaff2_cache.hpp"

#include <cmath>
#include <filesystem>
#include <numeric>
#include <variant>

#include <fmt/format.h>

#include "zolt/forcefield/element_symbols.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/hash.hpp"
#include "zolt/util/log.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::forcefield {
namespace {

namespace fs = std::filesystem;

// Raised when the typing procedure changes, so that entries of an earlier one are not read.
// 2: molecules typed whole; parmchk2's answer checked against gaff2.dat and kept to its gaps.
constexpr int kCacheVersion = 2;

// The newline belongs to the separator, so its size is all that has to be skipped to reach the
// next section.
constexpr std::string_view kSeparator = "----\n";

// File layout: the key, a separator line, one line "TYPE CHARGE" per atom, a separator line,
// the parameters (frcmod text).
std::string entry_text(const std::string& key, const Gaff2Molecule& m) {
    std::string text = key + std::string(kSeparator);
    // Without a precision, fmt prints the shortest digits that read back as the same double, so a
    // charge is not rounded by being stored.
    for (std::size_t a = 0; a < m.types.size(); ++a) text += fmt::format("{} {}\n", m.types[a], m.charges[a]);
    return text + std::string(kSeparator) + m.parameters;
}

// The entry's typing, or the reason it cannot be read.
std::variant<Gaff2Molecule, std::string> parse_entry(const std::string& text, const std::string& key) {
    const std::size_t body = key.size() + kSeparator.size();
    // The file name holds just a hash, so two keys could share a path; comparing the whole key
    // text tells them apart.
    if (!text.starts_with(key + std::string(kSeparator))) return std::string("it was written for another molecule or typing");
    // The search starts behind the first separator. For a molecule without atoms the second one
    // follows at once, and the range between them is empty.
    const std::size_t end = text.find(kSeparator, body);
    if (end == std::string::npos) return std::string("it is truncated");
    Gaff2Molecule m;
    for (std::string_view line : util::split_lines(std::string_view(text).substr(body, end - body))) {
        const auto f = util::split_whitespace(line);
        if (f.size() != 2) return fmt::format("the line '{}' is not a type and a charge", line);
        m.types.emplace_back(f[0]);
        try {
            m.charges.push_back(util::parse_f64(f[1]));
        } catch (const Error& e) {
            return fmt::format("charge '{}': {}", f[1], e.what());
        }
    }
    m.parameters = text.substr(end + kSeparator.size());
    m.from_cache = true;
    return m;
}

}  // namespace

// Atoms and bonds enter in the order given, so the same molecule with its atoms renumbered gets
// another key. It has to, because an entry stores types and charges by atom position.
std::string gaff2_cache_key(const MoleculeTemplate& molecule, const Gaff2Options& options, const AmberTools& tools) {
    std::string key = fmt::format("zolt gaff2 typing v{}; AmberTools {}; charges {}\n", kCacheVersion, tools.version,
                                  display_name(options.charges));
    for (const Atom& a : molecule.atoms) key += fmt::format("{} {}\n", mixed_case_symbol(a.element), a.formal_charge);
    for (const Bond& b : molecule.bonds) key += fmt::format("{} {} {}\n", b.i, b.j, b.order);
    return key;
}

std::string gaff2_cache_path(const std::string& folder, const std::string& key) {
    return (fs::path(folder) / (util::fnv1a_hex(key) + ".txt")).string();
}

std::string gaff2_typing_fault(const MoleculeTemplate& molecule, const Gaff2Molecule& typed,
                               const AmberParameterSet& base) {
    const std::size_t n = molecule.atoms.size();
    // Checked first, because the loops below index both lists by the molecule's atom count.
    if (typed.types.size() != n || typed.charges.size() != n) {
        return fmt::format("it holds {} atoms, the molecule has {}", typed.types.size(), n);
    }
    for (std::size_t a = 0; a < n; ++a) {
        // A NaN has to be caught here: it would make the sum NaN, and the comparison with the
        // tolerance below would then be false and let it through.
        if (!std::isfinite(typed.charges[a])) return fmt::format("atom {} has the charge {}", a + 1, typed.charges[a]);
    }
    const double net = std::accumulate(molecule.atoms.begin(), molecule.atoms.end(), 0.0,
                                       [](double s, const Atom& a) { return s + a.formal_charge; });
    const double sum = std::accumulate(typed.charges.begin(), typed.charges.end(), 0.0);
    // With a formal charge of 1, a sum of 0.9999995 passes, being off by 5e-7, while 0.99999 is
    // off by 1e-5 and is refused.
    if (std::abs(sum - std::round(net)) > 1e-6) {
        return fmt::format("its charges sum to {:.6f}, the molecule's formal charge is {}", sum, std::lround(net));
    }
    AmberParameterSet parameters;
    try {
        // Read into a set of its own, so base stays unchanged; text that cannot be read becomes
        // the fault.
        read_frcmod(typed.parameters, "its parameters", parameters);
    } catch (const Error& e) {
        return e.what();
    }
    for (std::size_t a = 0; a < n; ++a) {
        const std::string& type = typed.types[a];
        if (!base.lennard_jones.count(type) && !parameters.lennard_jones.count(type)) {
            return fmt::format("atom {} has the type '{}', which GAFF2 does not know", a + 1, type);
        }
    }
    return "";
}

std::optional<Gaff2Molecule> read_gaff2_cache(const std::string& path, const std::string& key,
                                              const MoleculeTemplate& molecule, const AmberParameterSet& base,
                                              const std::string& name) {
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined counts as absent and,
    // like a plain miss, gives no warning.
    if (!fs::exists(path, ec)) return std::nullopt;
    std::string fault;
    try {
        auto parsed = parse_entry(util::read_file(path), key);
        if (auto* m = std::get_if<Gaff2Molecule>(&parsed)) {
            fault = gaff2_typing_fault(molecule, *m, base);
            if (fault.empty()) return std::move(*m);
        } else {
            fault = std::get<std::string>(parsed);
        }
    } catch (const Error& e) {
        fault = e.what();
    }
    util::logger().warn("GAFF2 cache entry {} is not used ({}): typing {} again", path, fault, name);
    return std::nullopt;
}

void write_gaff2_cache(const std::string& path, const std::string& key, const Gaff2Molecule& typed) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    try {
        // Thrown into the handler below, so a folder that cannot be created and a file that cannot
        // be written end in the same warning.
        if (ec) throw Error(ec.message());
        util::write_file_atomic(path, entry_text(key, typed));
    } catch (const Error& e) {
        util::logger().warn("GAFF2 cache not written ({}): {}", path, e.what());
    }
}

}  // namespace zolt::forcefield
