/*
 * Repeats parmchk2 on one input and groups the runs by their exact output text. Each distinct text
 * is parsed once against the base set, and the first one without ignored entries ends the loop. If
 * none qualifies, the counts kept per text decide which answer is returned.
 */
#include "zolt/forcefield/missing_parameters.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/external_program.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/log.hpp"

namespace zolt::forcefield {
namespace {

namespace fs = std::filesystem;

// What is known of one distinct output: its parsed gaps, how many runs gave it, and the zero-based
// run that gave it first.
struct Answer {
    FrcmodGaps gaps;
    std::size_t seen = 0;
    std::size_t first_run = 0;
};

}  // namespace

MissingParameters find_missing_parameters(const AmberTools& tools, const std::string& folder, const std::string& mol2,
                                          const std::string& name, std::size_t max_runs) {
    const AmberParameterSet& base = gaff2_dat(tools);
    std::map<std::string, Answer> answers;  // by the run's whole text
    MissingParameters out;
    for (std::size_t run = 0; run < max_runs; ++run) {
        // A file of its own per run, from missing1.frcmod on, keeps one run from overwriting
        // another's output.
        const std::string file = fmt::format("missing{}.frcmod", run + 1);
        // A failing run ends the whole search; it is not counted or tried again.
        try {
            util::run_program_checked({tools.parmchk2, {"-i", mol2, "-f", "mol2", "-o", file, "-s", "gaff2"}, folder,
                                       std::chrono::seconds(600)});
        } catch (const Error& e) {
            throw Error(fmt::format("GAFF2 parameters of molecule {}: {}", name, e.what()));
        }
        ++out.runs;
        const std::string text = util::read_text_file_as((fs::path(folder) / file).string(),
                                                         fmt::format("parmchk2's frcmod of molecule {}", name));
        // An existing entry is left alone, so a repeated text only raises its count.
        auto [it, fresh] = answers.try_emplace(text);
        if (fresh) {
            it->second.gaps = frcmod_gaps(text, fmt::format("parmchk2's answer for molecule {}", name), base);
            it->second.first_run = run;
        }
        ++it->second.seen;
        if (it->second.gaps.ignored == 0) {
            out.frcmod = it->second.gaps.text;
            return out;
        }
    }
    // No correct run: the most frequent answer (ties to the earliest) without gaff2.dat's entries.
    const Answer* best = nullptr;
    // The map is ordered by text, not by run, so ties need first_run: of two answers seen four
    // times, first in runs 1 and 0, the latter wins.
    for (const auto& [text, a] : answers) {
        if (best == nullptr || a.seen > best->seen || (a.seen == best->seen && a.first_run < best->first_run)) best = &a;
    }
    // Each completed run leaves an answer, so this is reached only with max_runs of zero.
    if (best == nullptr) throw InternalFault("parmchk2 made no run");
    util::logger().warn("GAFF2 parameters of molecule {}: none of {} parmchk2 runs was free of entries that gaff2.dat "
                        "has; the {} such entries of the most frequent answer are replaced by gaff2.dat's own",
                        name, out.runs, best->gaps.ignored);
    out.frcmod = best->gaps.text;
    out.ignored = best->gaps.ignored;
    return out;
}

}  // namespace zolt::forcefield
