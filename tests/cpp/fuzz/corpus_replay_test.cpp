/*
 * Replays the stored fuzz corpus through the fuzz harnesses as ordinary unit tests. Each row of
 * kTargets pairs a harness with its corpus folder and becomes one test, which hands the files of
 * that folder to the harness as raw bytes. A new harness needs a row there and a folder with at
 * least one input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.hpp"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* name;  // the corpus folder under tests/fuzz/corpus
    zolt::fuzz::Harness run;
};

const Target kTargets[] = {
    {"mol2", zolt::fuzz::fuzz_mol2},       {"mol", zolt::fuzz::fuzz_mol},       {"lammps_dump", zolt::fuzz::fuzz_lammps_dump},
    {"gro", zolt::fuzz::fuzz_gro},         {"smiles", zolt::fuzz::fuzz_smiles}, {"recipe", zolt::fuzz::fuzz_recipe},
    {"query", zolt::fuzz::fuzz_query},     {"dcd", zolt::fuzz::fuzz_dcd},       {"xtc", zolt::fuzz::fuzz_xtc},
    {"trr", zolt::fuzz::fuzz_trr},         {"lammps_data", zolt::fuzz::fuzz_lammps_data},
    {"round_trip", zolt::fuzz::fuzz_round_trip}, {"frame_index", zolt::fuzz::fuzz_frame_index},
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};

// Every committed input, found inputs and reproducers of fixed faults among them, goes through
// its harness as the fuzzer would give it; an escaping exception or a sanitizer report fails.
TEST_P(CorpusReplay, EveryInputEndsCleanly) {
    const fs::path folder = fs::path(ZOLT_FUZZ_CORPUS) / GetParam().name;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes runs replay the inputs in the same
    // sequence.
    std::sort(inputs.begin(), inputs.end());
    // Without this an empty folder would pass, having run nothing.
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(input.filename().string());
        EXPECT_NO_THROW(GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
}

// The folder name is also the test name's suffix, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Harnesses, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
