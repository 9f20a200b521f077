/*
 * Reads AMBER force-field text into an AmberParameterSet and looks parameters up in it by atom
 * type. A full parameter file is walked by position, its sections following in a fixed order,
 * while a frcmod modification file is walked by keyword; both hand their entry lines to a
 * SectionReader, so an entry means the same in either. Keys are stored as the line spells them,
 * and the lookups try the equivalent orders and, for torsions and impropers, wildcards. A
 * modification file can also be cut down to the entries a base set lacks. A malformed line throws
 * with its place, and entries read before it stay in the set.
 */
#include "zolt/forcefield/amber_parameters.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::forcefield {
namespace {

// Ignored and Skip differ: entries of an Ignored section are accepted and dropped, whereas Skip
// stands for the single line passed over in a full file and for "no section open" in a
// modification file, where an entry is an error.
enum class Section { Mass, Bond, Angle, Torsion, Improper, HydrogenBond, Equivalence, Nonbonded, Ignored, Skip };

// Carries the place of a line down to the parsing helpers, so that their errors can name it.
// Callers pass the line counted from 1.
class LineError {
public:
    LineError(const std::string& source, std::size_t line) : source_(source), line_(line) {}
    [[noreturn]] void fail(const std::string& reason) const {
        throw Error(fmt::format("{}, line {}: {}", source_, line_, reason));
    }

private:
    // Held by reference: the source name must outlive this object, which is why it is built only
    // for the duration of a call.
    const std::string& source_;
    std::size_t line_;
};

// Reads N hyphen-separated type names at the start of a line ("c3-c3", "X -c -c -X", "OW-HW")
// and returns them with the rest of the line. The last name ends at the first blank.
template <std::size_t N>
std::pair<std::array<std::string, N>, std::string_view> type_names(std::string_view line, const LineError& at) {
    std::array<std::string, N> names;
    std::size_t pos = 0;
    for (std::size_t n = 0; n < N; ++n) {
        std::size_t end;
        if (n + 1 < N) {
            end = line.find('-', pos + 1);  // a name has at least one character
            if (end == std::string_view::npos) at.fail(fmt::format("expected {} atom types joined by '-'", N));
        } else {
            // The first two characters belong to the name even when blank, and the trim below
            // removes the padding. In "c3-c3  300.9" the last name starts at 3 and stops at 5,
            // leaving "  300.9" as the rest.
            end = pos;
            while (end < line.size() && (end < pos + 2 || (line[end] != ' ' && line[end] != '\t'))) ++end;
        }
        names[n] = std::string(util::trim(line.substr(pos, end - pos)));
        if (names[n].empty()) at.fail(fmt::format("expected {} atom types joined by '-'", N));
        pos = n + 1 < N ? end + 1 : end;
    }
    return {names, line.substr(std::min(pos, line.size()))};
}

// Parses the first `count` fields of `rest`. Further fields are left unread, so remarks and
// references after the numbers do no harm; too few fields, an unparsable one or a non-finite one
// fails with the line's place.
std::vector<double> numbers(std::string_view rest, std::size_t count, const LineError& at) {
    const auto fields = util::split_whitespace(rest);
    if (fields.size() < count) at.fail(fmt::format("expected {} numbers after the atom types", count));
    std::vector<double> values;
    for (std::size_t k = 0; k < count; ++k) {
        try {
            values.push_back(util::parse_f64(fields[k]));
        } catch (const Error& e) {
            at.fail(fmt::format("'{}': {}", fields[k], e.what()));
        }
        if (!std::isfinite(values.back())) at.fail(fmt::format("'{}' is not a finite number", fields[k]));
    }
    return values;
}

template <std::size_t N>
std::array<std::string, N> reversed(std::array<std::string, N> a) {
    std::reverse(a.begin(), a.end());
    return a;
}

// Reads the entries of sections; consecutive torsion lines with a negative periodicity continue
// one series.
class SectionReader {
public:
    SectionReader(AmberParameterSet& set) : set_(set) {}

    // Parses one entry line and stores it in the set. An entry with the same key in the same order
    // replaces the earlier one, so a file read later overrides one read before; only torsion lines
    // can add to an entry.
    void line(Section section, std::string_view text, const LineError& at) {
        switch (section) {
            case Section::Mass: {
                const auto f = util::split_whitespace(text);
                if (f.empty()) return;
                // The rest of the line is found by pointer difference, which holds only while the
                // fields are views into `text`. For "  c3 12.01" the field starts at 2 and has
                // length 2, so the numbers are read from position 4.
                set_.masses[std::string(f[0])] = numbers(text.substr(f[0].size() + (f[0].data() - text.data())), 1, at)[0];
                return;
            }
            case Section::Bond: {
                const auto [names, rest] = type_names<2>(text, at);
                const auto v = numbers(rest, 2, at);
                set_.bonds[names] = {v[0], v[1]};
                return;
            }
            case Section::Angle: {
                const auto [names, rest] = type_names<3>(text, at);
                const auto v = numbers(rest, 2, at);
                set_.angles[names] = {v[0], v[1]};
                return;
            }
            case Section::Torsion: {
                const auto [names, rest] = type_names<4>(text, at);
                const auto v = numbers(rest, 4, at);
                if (v[0] == 0.0) at.fail("the torsion's divisor is 0");
                // The four numbers are divisor, barrier, phase and periodicity. The divisor is
                // folded into the amplitude: "4 14.5 180.0 2." gives 14.5 / 4 = 3.625 with n = 2.
                // The sign of the periodicity is only the continuation mark, hence the absolute
                // value.
                const Cosine c{v[1] / v[0], static_cast<int>(std::lround(std::abs(v[3]))), v[2]};
                // Tested after rounding, so a periodicity such as 0.3 is refused too.
                if (c.n == 0) at.fail("the torsion's periodicity is 0");
                auto& series = set_.torsions[names];
                // A line extends the series only if the line before it announced more and had the
                // same names in the same order. Otherwise it starts afresh, so a modification file
                // replaces a whole series instead of adding terms to the old one. Periodicities -3
                // and then 1 give two terms; a further line with these names would clear both.
                if (!continuing_ || names != last_torsion_) series.clear();
                series.push_back(c);
                continuing_ = v[3] < 0.0;
                last_torsion_ = names;
                return;
            }
            case Section::Improper: {
                const auto [names, rest] = type_names<4>(text, at);
                const auto v = numbers(rest, 3, at);
                // Impropers have no divisor column: the numbers are barrier, phase and
                // periodicity. Each key holds a single term, so a repeated line overwrites and a
                // negative periodicity continues nothing.
                set_.impropers[names] = Cosine{v[0], static_cast<int>(std::lround(std::abs(v[2]))), v[1]};
                return;
            }
            case Section::Nonbonded: {
                const auto f = util::split_whitespace(text);
                if (f.empty()) return;
                const auto v = numbers(text.substr(f[0].size() + (f[0].data() - text.data())), 2, at);
                set_.lennard_jones[std::string(f[0])] = {v[0], v[1]};
                return;
            }
            default: return;
        }
    }
    // Must be called between sections, or a torsion series left open by a negative periodicity
    // could be continued by a later section.
    void end_section() { continuing_ = false; }

private:
    AmberParameterSet& set_;
    // True while the last torsion line read had a negative periodicity, that is, while its series
    // expects another term.
    bool continuing_ = false;
    std::array<std::string, 4> last_torsion_;
};

bool blank(std::string_view line) { return util::trim(line).empty(); }

// The section a frcmod keyword line opens ("MASS", "BOND", "ANGLE", "DIHE", "IMPROPER",
// "NONBON", ...; only the first four letters count); nothing for an entry line.
std::optional<Section> section_keyword(std::string_view line) {
    const auto fields = util::split_whitespace(line);
    // These tests keep entry lines from passing as keywords: a mass line such as "c3 12.01" also
    // has two fields, but its first is shorter than four characters. The empty test comes first
    // because front() needs a non-empty line.
    if (fields.empty() || fields.size() > 2 || line.front() == ' ' || fields[0].size() < 4) return std::nullopt;
    if (fields[0].find('-') != std::string_view::npos) return std::nullopt;
    static const std::map<std::string, Section> keywords = {
        {"MASS", Section::Mass},     {"BOND", Section::Bond},         {"ANGL", Section::Angle},
        {"DIHE", Section::Torsion},  {"IMPR", Section::Improper},     {"NONB", Section::Nonbonded},
        {"HBON", Section::HydrogenBond}, {"CMAP", Section::Ignored},  {"IPOL", Section::Ignored}};
    const auto it = keywords.find(util::ascii_upper(fields[0].substr(0, 4)));
    if (it == keywords.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Adds a full parameter file to `set`. Nothing in the text names the sections before the
// Lennard-Jones blocks, so they are told apart only by counting the blank lines that end them; one
// blank line too many would shift all the later sections.
void read_amber_parameters(std::string_view text, const std::string& source, AmberParameterSet& set) {
    const auto lines = util::split_lines(text);
    // Title; masses; the hydrophilic types (one line); bonds; angles; torsions; impropers;
    // hydrogen bonds; equivalences; then "MOD4 RE" and the Lennard-Jones radii.
    static constexpr Section order[] = {Section::Mass,     Section::Skip,         Section::Bond,
                                        Section::Angle,    Section::Torsion,      Section::Improper,
                                        Section::HydrogenBond, Section::Equivalence};
    SectionReader reader(set);
    std::size_t k = 1, step = 0;
    while (k < lines.size() && step < std::size(order)) {
        const Section section = order[step];
        if (section == Section::Skip) {
            // The hydrophilic types have no blank line after them, so exactly one line is consumed
            // here.
            ++k;
            ++step;
            continue;
        }
        for (; k < lines.size() && !blank(lines[k]); ++k) {
            if (util::trim(lines[k]) == "END") break;
            reader.line(section, lines[k], LineError(source, k + 1));
        }
        reader.end_section();
        // Steps over the line that ended the section. An empty section is just its blank line: the
        // loop above does nothing and this moves on.
        ++k;
        ++step;
    }
    if (step < std::size(order)) throw Error(fmt::format("{}: the file ends before its Lennard-Jones section", source));
    // Lennard-Jones blocks: "MOD4 RE" followed by entries, until "END".
    bool found = false;
    for (; k < lines.size(); ++k) {
        const std::string_view line = util::trim(lines[k]);
        if (line == "END") break;
        if (line.starts_with("MOD4")) {
            found = true;
            // Only a blank line closes a block; "END" is looked for outside blocks. Several blocks
            // may follow each other, a later entry for a type replacing the earlier one.
            for (++k; k < lines.size() && !blank(lines[k]); ++k) {
                reader.line(Section::Nonbonded, lines[k], LineError(source, k + 1));
            }
        }
    }
    if (!found) throw Error(fmt::format("{}: no Lennard-Jones section (MOD4 RE) found", source));
}

namespace {

// Walks a modification file: `entry(section, line, at)` for every entry line, `other(line)` for
// the title, keyword and blank lines.
template <typename Entry, typename Other>
void walk_frcmod(std::string_view text, const std::string& source, Entry&& entry, Other&& other) {
    const auto lines = util::split_lines(text);
    Section section = Section::Skip;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        // The title is passed on before any keyword test, so a title that reads like a keyword
        // opens nothing. A blank line closes the section, and the next non-blank line must be a
        // keyword.
        if (k == 0 || blank(line)) {
            other(line, std::optional<Section>{});
            section = Section::Skip;
            continue;
        }
        // Tested on every line, also inside a section, so a keyword opens its section even without
        // a blank line before it.
        if (const auto keyword = section_keyword(line)) {
            other(line, keyword);
            section = *keyword;
            continue;
        }
        if (section == Section::Skip) {
            throw Error(fmt::format("{}, line {}: expected a section keyword (MASS, BOND, ANGLE, DIHE, IMPROPER, NONBON), "
                                    "found '{}'",
                                    source, k + 1, util::trim(line)));
        }
        entry(section, line, LineError(source, k + 1));
    }
}

std::string first_field(std::string_view line) {
    const auto f = util::split_whitespace(line);
    return f.empty() ? std::string() : std::string(f[0]);
}

}  // namespace

// Applies a modification file on top of what `set` already holds. Title, keyword and blank lines
// all end a running torsion series.
void read_frcmod(std::string_view text, const std::string& source, AmberParameterSet& set) {
    SectionReader reader(set);
    walk_frcmod(
        text, source, [&](Section section, std::string_view line, const LineError& at) { reader.line(section, line, at); },
        [&](std::string_view, std::optional<Section>) { reader.end_section(); });
}

namespace {

// Whether `set` has the entry of a modification file line itself (not through wildcards).
bool has_exact(const AmberParameterSet& set, Section section, std::string_view line, const LineError& at) {
    switch (section) {
        case Section::Mass: return set.masses.count(first_field(line)) != 0;
        case Section::Nonbonded: return set.lennard_jones.count(first_field(line)) != 0;
        case Section::Bond: {
            const auto names = type_names<2>(line, at).first;
            // bond() and angle() know no wildcards, only the two reading directions, so they serve
            // as exact tests.
            return set.bond(names[0], names[1]) != nullptr;
        }
        case Section::Angle: {
            const auto names = type_names<3>(line, at).first;
            return set.angle(names[0], names[1], names[2]) != nullptr;
        }
        case Section::Torsion: {
            const auto names = type_names<4>(line, at).first;
            // torsion() would fall back to the X-b-c-X entries and report a specific torsion as
            // present when only a generic one is, so the map is asked directly.
            return set.torsions.count(names) != 0 || set.torsions.count(reversed(names)) != 0;
        }
        case Section::Improper: {
            // The same centre (third) with the same outer types in any order.
            auto names = type_names<4>(line, at).first;
            std::array<std::string, 3> outer{names[0], names[1], names[3]};
            // next_permutation stops at the last order in sorted sequence, so starting from sorted
            // names is what makes the loop visit every distinct order: three for {c, o, o}, six
            // for three different names.
            std::sort(outer.begin(), outer.end());
            do {
                if (set.impropers.count({outer[0], outer[1], names[2], outer[2]}) != 0) return true;
            } while (std::next_permutation(outer.begin(), outer.end()));
            return false;
        }
        default: return false;
    }
}

}  // namespace

// Returns the modification file without the entries `base` already has, and how many lines were
// left out. `base` does not change meanwhile and the lines of a torsion series share their names,
// so a series is kept or dropped whole; a dropped series of three lines counts as three.
FrcmodGaps frcmod_gaps(std::string_view text, const std::string& source, const AmberParameterSet& base) {
    FrcmodGaps gaps;
    // Entries are checked against a reading of the whole file first, so that a malformed line
    // fails with its place whether or not it would be dropped.
    AmberParameterSet parsed;
    read_frcmod(text, source, parsed);
    walk_frcmod(
        text, source,
        [&](Section section, std::string_view line, const LineError& at) {
            if (has_exact(base, section, line, at)) {
                ++gaps.ignored;
            } else {
                gaps.text.append(line);
                gaps.text += '\n';
            }
        },
        [&](std::string_view line, std::optional<Section>) {
            // Title, keyword and blank lines are kept even if their section loses all its entries,
            // so the result still has the structure read_frcmod expects.
            gaps.text.append(line);
            gaps.text += '\n';
        });
    return gaps;
}

// Returns null when neither order is stored. If both are, the order asked for wins. The pointer
// refers to the set's own entry and must not be used after the set is gone.
const AmberBond* AmberParameterSet::bond(const std::string& a, const std::string& b) const {
    for (const auto& key : {std::array{a, b}, std::array{b, a}}) {
        if (const auto it = bonds.find(key); it != bonds.end()) return &it->second;
    }
    return nullptr;
}

const AmberAngle* AmberParameterSet::angle(const std::string& a, const std::string& b, const std::string& c) const {
    for (const auto& key : {std::array{a, b, c}, std::array{c, b, a}}) {
        if (const auto it = angles.find(key); it != angles.end()) return &it->second;
    }
    return nullptr;
}

// Tries specific entries before generic ones, each in both directions. For c-c3-n-hn the keys are
// c-c3-n-hn, hn-n-c3-c, X-c3-n-X and X-n-c3-X; the first one stored supplies the whole series, and
// terms of different keys are never combined. Null when none is stored.
const std::vector<Cosine>* AmberParameterSet::torsion(const std::array<std::string, 4>& t) const {
    const std::array<std::string, 4> generic{"X", t[1], t[2], "X"};
    for (const auto& key : {t, reversed(t), generic, reversed(generic)}) {
        if (const auto it = torsions.find(key); it != torsions.end()) return &it->second;
    }
    return nullptr;
}

// Finds the improper for a centre and its three neighbours given in any order. The centre is
// always the third name of the key. The returned order tells which neighbour filled the first,
// second and fourth places, so the caller can arrange its atoms like the matched entry.
std::optional<AmberParameterSet::ImproperMatch> AmberParameterSet::improper(const std::array<std::string, 3>& outer,
                                                                             const std::string& centre) const {
    static constexpr std::array<std::array<std::size_t, 3>, 6> orders = {
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    // Every order is tried without wildcards before any with one, and those before any with two,
    // so the most specific entry wins. With only X-X-ca-ha stored and neighbours {ha, ca, ca}
    // around ca, the match comes in the last round at order {1, 2, 0}, the first that puts ha in
    // the fourth place.
    for (int wildcards = 0; wildcards <= 2; ++wildcards) {
        for (const auto& o : orders) {
            std::array<std::string, 4> key{outer[o[0]], outer[o[1]], centre, outer[o[2]]};
            if (wildcards >= 1) key[0] = "X";
            if (wildcards >= 2) key[1] = "X";
            if (const auto it = impropers.find(key); it != impropers.end()) return ImproperMatch{it->second, o};
        }
    }
    return std::nullopt;
}

}  // namespace zolt::forcefield
