/*
 * Reads YAML into typed values with strict rules and errors that name the line and column where
 * these are known. Text goes through load, a mapping node is wrapped in Mapping to look up its
 * fields, and the value found there goes to a reader such as number or string. The number readers
 * and the error texts share kind_of, which decides from tag and spelling what a scalar is, so a
 * reader converts only text whose grammar has already been checked.
 */
#include "zolt/assembly/yaml_mapping.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::assembly::yaml {
namespace {

// What a node holds, after the core schema's resolution of plain scalars.
enum class Kind { Null, Integer, Float, Boolean, String, Sequence, Mapping };

// These are the full forms of the YAML shorthands `!!int`, `!!float` and `!!bool`.
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";

// The core schema's plain-scalar grammar, read by a forward scan (no backtracking, no recursion,
// so a scalar of any length costs one pass).
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Advances `i` past a run of `accept` characters; returns how many there were.
template <typename Accept>
std::size_t skip(std::string_view s, std::size_t& i, Accept accept) {
    // The count tells an empty run from a real one, which the callers need because `i` alone does
    // not say whether a digit was found.
    const std::size_t start = i;
    while (i < s.size() && accept(s[i])) ++i;
    return i - start;
}

bool is_one_of(std::string_view s, std::initializer_list<std::string_view> spellings) {
    for (std::string_view spelling : spellings) {
        if (s == spelling) return true;
    }
    return false;
}

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
bool is_integer_literal(std::string_view s) {
    std::size_t i = 0;
    bool (*digit)(char) = is_digit;
    // A prefix must stand at the very start, so a signed form such as -0x1F is no integer: the
    // scan reads the 0 and stops at the x. It is no float either and ends up a string.
    if (s.starts_with("0o") || s.starts_with("0x")) {
        digit = s[1] == 'o' ? is_octal_digit : is_hex_digit;
        i = 2;
    } else if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        i = 1;
    }
    // Needs at least one digit and nothing after it: a lone "+", "0x" and "12a" all fail.
    return skip(s, i, digit) > 0 && i == s.size();
}

// [-+]? ( \.[0-9]+ | [0-9]+ (\.[0-9]*)? ) ([eE][-+]?[0-9]+)?  |  [-+]? \.inf  |  \.nan
bool is_float_literal(std::string_view s) {
    // Compared before a sign is skipped, because the grammar gives .nan no sign, while .inf may
    // have one.
    if (is_one_of(s, {".nan", ".NaN", ".NAN"})) return true;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (is_one_of(s.substr(i), {".inf", ".Inf", ".INF"})) return true;
    const std::size_t whole = skip(s, i, is_digit);
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t fraction = skip(s, i, is_digit);
        // Digits may be missing on one side of the point but not on both: "5." and ".5" pass, "."
        // does not.
        if (whole == 0 && fraction == 0) return false;
    } else if (whole == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        // An exponent mark needs digits, so "1e" and "1e+" remain strings.
        if (skip(s, i, is_digit) == 0) return false;
    }
    return i == s.size();
}

Kind kind_of_plain(std::string_view text) {
    // Integers are tried first because the float grammar also matches plain digits such as 12.
    if (is_integer_literal(text)) return Kind::Integer;
    if (is_float_literal(text)) return Kind::Float;
    if (is_one_of(text, {"true", "True", "TRUE", "false", "False", "FALSE"})) return Kind::Boolean;
    return Kind::String;
}

Kind kind_of(const YAML::Node& node) {
    switch (node.Type()) {
        case YAML::NodeType::Sequence: return Kind::Sequence;
        case YAML::NodeType::Map: return Kind::Mapping;
        case YAML::NodeType::Scalar: break;
        default: return Kind::Null;
    }
    const std::string& tag = node.Tag();
    // Plain scalars resolve by their text; explicit number and boolean tags only when the text fits.
    if (tag == "?" || tag == kIntTag || tag == kFloatTag || tag == kBoolTag) {
        const Kind kind = kind_of_plain(node.Scalar());
        if (tag == "?") return kind;
        if (tag == kIntTag && kind == Kind::Integer) return kind;
        // An explicit float tag also takes integer spelling, so `!!float 3` is a float. A tag that
        // does not fit, as in `!!int abc`, leaves the value a string, which the number readers
        // then refuse.
        if (tag == kFloatTag && (kind == Kind::Float || kind == Kind::Integer)) return Kind::Float;
        if (tag == kBoolTag && kind == Kind::Boolean) return kind;
    }
    return Kind::String;
}

std::string describe(const YAML::Node& node) {
    switch (kind_of(node)) {
        case Kind::Null: return "null";
        case Kind::Sequence: return "a sequence";
        case Kind::Mapping: return "a mapping";
        case Kind::Integer: return "integer " + node.Scalar();
        case Kind::Float: return "floating-point number " + node.Scalar();
        case Kind::Boolean: return "boolean " + node.Scalar();
        case Kind::String: break;
    }
    return "string " + util::quoted(node.Scalar());
}

// An error about a value, with its place in the document.
[[noreturn]] void fail_at(const YAML::Node& node, const std::string& message) {
    // Marks count from 0 and people count from 1, hence the + 1. A node without a usable mark gets
    // the message alone.
    const YAML::Mark mark = node.Mark();
    if (mark.is_null() || mark.line < 0) throw Error(message);
    throw Error(fmt::format("{} at line {}, column {}", message, mark.line + 1, mark.column + 1));
}

[[noreturn]] void fail_type(const YAML::Node& node, std::string_view expected) {
    fail_at(node, fmt::format("invalid type: {}, expected {}", describe(node), expected));
}

// A YAML integer of the core schema: decimal with optional sign, or 0o / 0x prefixed.
bool parse_prefixed(const std::string& text, std::uint64_t& value) {
    // std::from_chars accepts neither a 0x or 0o prefix nor a plus sign, so the prefix is stepped
    // over here and the caller has to remove a plus.
    const int base = text.starts_with("0x") ? 16 : text.starts_with("0o") ? 8 : 10;
    const char* begin = text.data() + (base == 10 ? 0 : 2);
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value, base);
    // The end must be reached as well, since from_chars stops without an error at the first
    // character that is no digit. Overflow is reported through ec.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Turns yaml-cpp's parse exceptions into zolt's Error, so callers have one type to catch.
YAML::Node load(std::string_view text) {
    try {
        return YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        if (e.mark.is_null() || e.mark.line < 0) throw Error(e.msg);
        throw Error(fmt::format("{} at line {}, column {}", e.msg, e.mark.line + 1, e.mark.column + 1));
    }
}

// Copies the entries in document order into entries_, which the lookups then scan. A repeated key
// is refused here because those scans stop at the first match and would silently ignore the second
// value.
Mapping::Mapping(const YAML::Node& node) {
    if (!node.IsMap()) fail_type(node, "a mapping");
    std::unordered_set<std::string> seen;  // a mapping of many keys (monomers) is checked in linear time
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (!it->first.IsScalar()) continue;  // such keys name no field
        std::string key = it->first.Scalar();
        if (!seen.insert(key).second) throw Error(fmt::format("duplicate field `{}`", key));
        const YAML::Mark mark = it->first.Mark();
        entries_.push_back({std::move(key), it->second, mark.is_null() || mark.line < 0 ? 0 : mark.line + 1});
    }
}

std::vector<UnknownKey> Mapping::unknown_keys(std::span<const std::string_view> known) const {
    std::vector<UnknownKey> unknown;
    for (const Entry& entry : entries_) {
        if (std::find(known.begin(), known.end(), entry.key) != known.end()) continue;
        UnknownKey u{entry.key, entry.line, std::nullopt};
        // A suggestion may differ by at most two edits, and by fewer than the key has letters, so
        // a short key is not matched to an unrelated name. `cout` has a limit of 2 and finds
        // `count` at distance 1; a one-letter key has a limit of 0 and gets no suggestion.
        const std::size_t limit = std::min<std::size_t>(2, entry.key.empty() ? 0 : entry.key.size() - 1);
        std::size_t best = limit + 1;
        for (std::string_view name : known) {
            const std::size_t distance = util::edit_distance(entry.key, name);
            // Strictly less, so the name listed first wins a tie.
            if (distance < best) {
                u.suggestion = name;
                best = distance;
            }
        }
        unknown.push_back(std::move(u));
    }
    return unknown;
}

// A key written with a null value counts as present and its node is returned. The reference points
// into this Mapping and must not outlive it.
const YAML::Node& Mapping::required(std::string_view key) const {
    for (const Entry& entry : entries_) {
        if (entry.key == key) return entry.value;
    }
    throw Error(fmt::format("missing field `{}`", key));
}

const YAML::Node* Mapping::optional(std::string_view key) const {
    for (const Entry& entry : entries_) {
        // A key with nothing after it is treated as if it were absent, unlike in required. The
        // pointer is valid only as long as this Mapping.
        if (entry.key == key) return entry.value.IsNull() ? nullptr : &entry.value;
    }
    return nullptr;
}

double number(const YAML::Node& node) {
    const Kind kind = kind_of(node);
    if (kind != Kind::Integer && kind != Kind::Float) fail_type(node, "a number");
    const std::string& text = node.Scalar();
    if (text.starts_with("0x") || text.starts_with("0o")) {
        std::uint64_t value = 0;
        // The grammar has already been checked by kind_of, so overflow of 64 bits is the one
        // failure left.
        if (!parse_prefixed(text, value)) fail_at(node, fmt::format("invalid value: integer {} is too large", text));
        // Values above 2^53 may be rounded, as a double holds no more exact integers than that.
        return static_cast<double>(value);
    }
    const bool negative = text.starts_with('-');
    const std::string_view body = std::string_view(text).substr(negative || text.starts_with('+') ? 1 : 0);
    // The sign is cut off only to compare the YAML spellings; ordinary numbers are parsed from the
    // full text. Infinity and NaN are returned as values, so a caller that needs a finite number
    // has to check for it.
    if (util::ascii_iequals(body, ".inf")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (util::ascii_iequals(body, ".nan")) return std::numeric_limits<double>::quiet_NaN();
    return util::parse_f64(text);
}

std::uint64_t unsigned_integer(const YAML::Node& node) {
    const Kind kind = kind_of(node);
    if (kind != Kind::Integer) fail_type(node, "an unsigned integer");
    const std::string& text = node.Scalar();
    if (text.starts_with('-')) {
        // Minus zero is still zero, so "-0" and "-000" are accepted while "-1" is refused.
        if (text.find_first_not_of('0', 1) == std::string::npos) return 0;  // "-0"
        fail_at(node, fmt::format("invalid value: integer {}, expected an unsigned integer", text));
    }
    std::uint64_t value = 0;
    // The largest value accepted is 18446744073709551615; one more overflows and is reported.
    if (!parse_prefixed(text.starts_with('+') ? text.substr(1) : text, value)) {
        fail_at(node, fmt::format("invalid value: integer {} is too large for an unsigned 64-bit integer", text));
    }
    return value;
}

// Takes the text of any scalar whatever its kind, so an unquoted 12 or true is read as "12" or
// "true". Null is no scalar and is refused.
std::string string(const YAML::Node& node) {
    if (!node.IsScalar()) fail_type(node, "a string");
    return node.Scalar();
}

std::array<double, 3> number_triple(const YAML::Node& node) {
    if (!node.IsSequence()) fail_type(node, "a sequence of 3 numbers");
    // Length is checked before the elements are read, so a wrong count is reported ahead of a
    // wrong element.
    if (node.size() != 3) fail_at(node, fmt::format("invalid length {}, expected a sequence of 3 numbers", node.size()));
    return {number(node[0]), number(node[1]), number(node[2])};
}

std::vector<YAML::Node> sequence(const YAML::Node& node) {
    if (!node.IsSequence()) fail_type(node, "a sequence");
    return std::vector<YAML::Node>(node.begin(), node.end());
}

void throw_unknown_value(const YAML::Node& node, const std::vector<std::string_view>& names) {
    std::string expected;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Builds the list in the order given, for example `x`, `y`, `z`, with a comma before each
        // name but the first.
        expected += fmt::format("{}`{}`", k == 0 ? "" : ", ", names[k]);
    }
    fail_at(node, fmt::format("unknown value {}, expected one of {}", util::quoted(node.Scalar()), expected));
}

}  // namespace zolt::assembly::yaml
