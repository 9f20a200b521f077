#pragma once
// Writing a cell in the format its file suffix names.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/engines/lammps_writer.hpp"
#include "zolt/model/system.hpp"

namespace zolt::assembly {

enum class OutputFormat { Mol2, Lammps, Pdb, Gro, Gromacs };

// The format of a file suffix without its dot ("mol2", "data", "pdb", "gro", "top"), compared
// exactly. Throws zolt::Error "Unsupported output format: {suffix}. Use .mol2, .data, .pdb, .gro or .top".
OutputFormat output_format(std::string_view suffix);

// The files of the system in the format, as (path, text): one file, the five LAMMPS files or the
// four GROMACS files. `lammps` holds the cutoff and temperature of the LAMMPS input; the GROMACS
// run settings take its temperature. Throws zolt::Error when the
// system cannot be written in the format (see the writers).
std::vector<std::pair<std::string, std::string>> system_file_texts(const System& system, const std::string& path,
                                                                   OutputFormat format,
                                                                   const engines::LammpsRunSettings& lammps = {});

// Writes those files all at once (none when any fails) and returns their paths.
std::vector<std::string> write_system_file(const System& system, const std::string& path, OutputFormat format,
                                           const engines::LammpsRunSettings& lammps = {});

}  // namespace zolt::assembly
