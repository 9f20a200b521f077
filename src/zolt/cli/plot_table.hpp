#pragma once
#include <string>

namespace zolt::cli {

// Draws a result table (a "# name(unit) ..." header line, then columns) into `picture` (.png,
// .svg, .pdf: matplotlib picks the format by the ending) by running
// `PYTHON -m zolt_plot TABLE PICTURE`. PYTHON is the interpreter set by set_plot_interpreter
// (the Python module sets its own), else $ZOLT_PYTHON, else the python3 beside the running
// program (a virtual environment's bin folder), else python3 on PATH. Throws zolt::Error with
// the plotting program's own message when it fails.
void plot_table(const std::string& table, const std::string& picture);

// The interpreter plot_table runs; empty restores the default search.
void set_plot_interpreter(const std::string& python);

}  // namespace zolt::cli
