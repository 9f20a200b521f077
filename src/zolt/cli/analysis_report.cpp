/*
 * Gives the analysis commands their common output: numeric columns become one text table, which is
 * then written to a file, drawn as a picture, or both. The same table text feeds both targets, so
 * file and picture agree.
 */
#include "zolt/cli/analysis_report.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/cli/plot_table.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"

namespace zolt::cli {

void print(const std::string& text) { util::write(util::Stream::out, text); }

std::string columns(const std::string& header, std::initializer_list<const std::vector<double>*> values) {
    std::string text = fmt::format("{}\n", header);
    // Starts from the first column and shrinks to the shortest, so no index below runs past a
    // column. An empty list gives zero rows and only the header line.
    std::size_t n = values.size() > 0 ? (*values.begin())->size() : 0;
    for (const auto* v : values) n = std::min(n, v->size());
    for (std::size_t i = 0; i < n; ++i) {
        // Resetting the separator for each row keeps lines free of leading and trailing spaces.
        const char* separator = "";
        for (const auto* v : values) {
            fmt::format_to(std::back_inserter(text), "{}{:.4f}", separator, (*v)[i]);
            separator = " ";
        }
        text += '\n';
    }
    return text;
}

// The two targets are independent; with neither given, nothing is written or printed.
void save(const std::optional<std::string>& output, const std::optional<std::string>& plot, const std::string& table) {
    if (output) {
        util::write_file_atomic(*output, table);
        print(fmt::format("Saved to {}\n", *output));
    }
    if (plot) {
        plot_table(table, *plot);
        print(fmt::format("Plotted to {}\n", *plot));
    }
}

util::ProgressMeter meter(const char* label, std::uint64_t total) {
    return util::ProgressMeter(label, total, util::ProgressMeter::stderr_is_terminal());
}

}  // namespace zolt::cli
