/*
 * Gives every distinct residue name its written form once, in the constructor; of() only looks it
 * up. The constructor first collects the distinct names with their cut forms, then hands out
 * written forms in two passes over that list, and last reports the names that clashed. Forms
 * already given are held in one set, so no two names can end up alike.
 */
#include "zolt/io/residue_names.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "zolt/io/fixed_width_text.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/log.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {
namespace {

const std::string kUnnamed = "RES";
// Renamed residues listed in full in the warning; longer lists end with a count.
constexpr std::size_t kNamesShown = 10;

// Returns a reference, so the pointers kept in the constructor stay valid. Unnamed atoms and a
// residue really called "RES" count as one name.
const std::string& name_of(const Atom& atom) { return atom.res_name.empty() ? kUnnamed : atom.res_name; }

}  // namespace

ResidueNameColumn::ResidueNameColumn(const System& system, std::size_t width, bool upper, std::string_view format) {
    // Distinct names in atom order, each with its cut form and how many names share that form.
    struct Name {
        const std::string* text;
        std::string cut;
    };
    std::vector<Name> names;
    std::unordered_map<std::string, std::size_t> sharing;
    const std::string* previous = nullptr;
    for (const Atom& atom : system.atoms) {
        const std::string& name = name_of(atom);
        if (previous != nullptr && *previous == name) continue;  // consecutive atoms mostly share one residue
        previous = &name;
        // The empty entry marks the name as seen; assign fills it later.
        if (!written_.try_emplace(name).second) continue;
        std::string cut = fixed_width_name(name, width, "Residue name");
        if (upper) cut = util::ascii_upper(cut);
        ++sharing[cut];
        names.push_back({&name, std::move(cut)});
    }

    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, std::size_t> next_number;  // per shared cut form, where the search goes on
    const auto assign = [&](const Name& name) {
        std::string written = name.cut;
        // Numbers start at 2, and the search resumes where the last one for this cut form stopped.
        std::size_t& n = next_number.try_emplace(name.cut, 2).first->second;
        while (!taken.insert(written).second) {
            const std::string number = std::to_string(n++);
            // This test also keeps width - number.size() below from wrapping around.
            if (number.size() > width) {
                throw Error(fmt::format("Residue names of this cell cannot all be told apart in the {} columns of {} "
                                        "(residue '{}'); give the residues shorter distinct names",
                                        width, format, *name.text));
            }
            written = name.cut.substr(0, std::min(name.cut.size(), width - number.size())) + number;
        }
        written_[*name.text] = std::move(written);
    };
    // With width 3, "ETH" goes first and stays, then "ETHA" becomes "ET2" and "ETHB" becomes
    // "ET3".
    for (const Name& name : names) {
        if (name.text->size() <= width) assign(name);
    }
    for (const Name& name : names) {
        if (name.text->size() > width) assign(name);
    }

    std::string renamed;
    std::size_t listed = 0, shared = 0;
    for (const Name& name : names) {
        // A name alone in its cut form can still find it taken by a numbered name such as "ET2",
        // so both tests are needed.
        if (sharing[name.cut] < 2 && written_[*name.text] == name.cut) continue;
        if (listed++ < kNamesShown) renamed += fmt::format("{}{} -> {}", renamed.empty() ? "" : ", ", *name.text, written_[*name.text]);
        ++shared;
    }
    if (shared > kNamesShown) renamed += fmt::format(" and {} more", shared - kNamesShown);
    if (!renamed.empty()) {
        util::logger().warn("Warning: residue names cut to the {} columns of {} would coincide; they are written as {}",
                            width, format, renamed);
    }
}

const std::string& ResidueNameColumn::of(const Atom& atom) const { return written_.at(name_of(atom)); }

}  // namespace zolt::io
