#pragma once
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace zolt::assembly {

// One line per key of a recipe document that no mapping of a recipe knows, in document order:
// "Warning: unknown key `cout` in component TOL at line 7 (did you mean `count`?)". Such keys
// are ignored by the reader; the warnings say where they are and what was probably meant.
// `document` is a recipe that has been read successfully.
std::vector<std::string> unknown_key_warnings(const YAML::Node& document);

}  // namespace zolt::assembly
