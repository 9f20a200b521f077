/*
 * Turns a system into the text of its output files and writes them to disk. A caller maps a suffix
 * to a format with output_format and passes it to write_system_file, which gets (path, text) pairs
 * from system_file_texts and hands them over as one set. LAMMPS and GROMACS derive several paths
 * from the one given, while the other formats use it unchanged.
 */
#include "zolt/assembly/system_output.hpp"

#include <fmt/format.h>

#include "zolt/engines/gromacs_writer.hpp"
#include "zolt/io/gro_writer.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/io/pdb_writer.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file_set.hpp"

namespace zolt::assembly {

OutputFormat output_format(std::string_view suffix) {
    if (suffix == "mol2") return OutputFormat::Mol2;
    if (suffix == "data") return OutputFormat::Lammps;
    if (suffix == "pdb") return OutputFormat::Pdb;
    if (suffix == "gro") return OutputFormat::Gro;
    if (suffix == "top") return OutputFormat::Gromacs;
    throw Error(fmt::format("Unsupported output format: {}. Use .mol2, .data, .pdb, .gro or .top", suffix));
}

std::vector<std::pair<std::string, std::string>> system_file_texts(const System& system, const std::string& path,
                                                                   OutputFormat format,
                                                                   const engines::LammpsRunSettings& lammps) {
    switch (format) {
        case OutputFormat::Lammps: {
            // The same derived paths go to the text builder and into the result, so both work from
            // one set of names.
            const auto paths = engines::LammpsPaths::of(path);
            auto texts = engines::lammps_texts(system, lammps, paths);
            return {{paths.data, std::move(texts.data)},
                    {paths.init, std::move(texts.init)},
                    {paths.settings, std::move(texts.settings)},
                    {paths.production, std::move(texts.production)},
                    {paths.input, std::move(texts.input)}};
        }
        case OutputFormat::Gromacs: {
            const auto paths = engines::GromacsPaths::of(path);
            // Of the run settings only the temperature is used here; the cutoff has no effect on
            // GROMACS output.
            auto texts = engines::gromacs_texts(system, lammps.temperature, paths);
            return {{paths.top, std::move(texts.top)},
                    {paths.gro, std::move(texts.gro)},
                    {paths.nvt, std::move(texts.nvt)},
                    {paths.npt, std::move(texts.npt)}};
        }
        case OutputFormat::Pdb: return {{path, io::write_pdb(system)}};
        case OutputFormat::Gro: return {{path, io::write_gro(system)}};
        // Mol2 leaves the switch for the return below it, so the function ends in a return for
        // each format.
        case OutputFormat::Mol2: break;
    }
    return {{path, io::write_mol2_full(system, true)}};
}

std::vector<std::string> write_system_file(const System& system, const std::string& path, OutputFormat format,
                                           const engines::LammpsRunSettings& lammps) {
    // All texts exist before the first write, so a system that a writer refuses throws here with
    // no file touched.
    const auto files = system_file_texts(system, path, format, lammps);
    util::write_files_atomic(files);
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.first);
    return paths;
}

}  // namespace zolt::assembly
