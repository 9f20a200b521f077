#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace zolt::assembly::yaml {

// Typed reading of YAML nodes into records. Every failure is a zolt::Error whose message names
// the problem; messages about a value end with " at line L, column C" (one-based).

// The document of `text`; YAML syntax errors become zolt::Error.
YAML::Node load(std::string_view text);

// A key of a mapping that the reader does not know.
struct UnknownKey {
    std::string key;
    int line = 0;                              // one-based; 0 when the document has no marks
    std::optional<std::string_view> suggestion;  // the closest known key, when one is close
};

// The entries of one mapping, looked up by key. Keys that are never asked for are ignored; a
// key given twice is refused ("duplicate field `{}`") when the mapping is opened.
class Mapping {
public:
    explicit Mapping(const YAML::Node& node);

    // The keys not among `known`, in document order. A suggestion is the known key fewest edits
    // away, offered when at most two edits separate them and fewer than the key's length.
    std::vector<UnknownKey> unknown_keys(std::span<const std::string_view> known) const;

    // The value of `key`; "missing field `{}`" when the key is absent.
    const YAML::Node& required(std::string_view key) const;
    // The value of `key`, or nullptr when the key is absent or its value is null.
    const YAML::Node* optional(std::string_view key) const;

private:
    struct Entry {
        std::string key;
        YAML::Node value;
        int line;
    };
    std::vector<Entry> entries_;
};

// A number: a plain integer or decimal scalar, or .inf / .nan.
double number(const YAML::Node& node);
// A non-negative integer without fraction or exponent.
std::uint64_t unsigned_integer(const YAML::Node& node);
// Any scalar, as written.
std::string string(const YAML::Node& node);
// A sequence of exactly three numbers.
std::array<double, 3> number_triple(const YAML::Node& node);
// The items of a sequence.
std::vector<YAML::Node> sequence(const YAML::Node& node);

// A scalar that must equal one of the names exactly.
template <typename Enum>
Enum enumeration(const YAML::Node& node, std::span<const std::pair<std::string_view, Enum>> names);

// Implementation detail of `enumeration`: throws the unknown-value error.
[[noreturn]] void throw_unknown_value(const YAML::Node& node, const std::vector<std::string_view>& names);

template <typename Enum>
Enum enumeration(const YAML::Node& node, std::span<const std::pair<std::string_view, Enum>> names) {
    const std::string text = string(node);
    std::vector<std::string_view> spelled;
    for (const auto& [name, value] : names) {
        if (text == name) return value;
        spelled.push_back(name);
    }
    throw_unknown_value(node, spelled);
}

}  // namespace zolt::assembly::yaml
