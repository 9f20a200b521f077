#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "zolt/util/progress.hpp"

namespace zolt::cli {

// Prints through the output channel (util/output.hpp).
void print(const std::string& text);

// A table: the header line, then columns of "{:.4}" values separated by one space, as many
// lines as the shortest column.
std::string columns(const std::string& header, std::initializer_list<const std::vector<double>*> values);

// Writes `table` to `output` when given ("Saved to ..."), and draws it into `plot` when given
// ("Plotted to ..."; see plot_table).
void save(const std::optional<std::string>& output, const std::optional<std::string>& plot, const std::string& table);

// A progress meter on standard error, shown when it is a terminal.
util::ProgressMeter meter(const char* label, std::uint64_t total);

}  // namespace zolt::cli
