#include <gtest/gtest.h>

#include "../io/temp_file.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::Selection;

namespace {

Trajectory frames_of(const char* name, std::size_t start, std::optional<std::size_t> stop) {
    return io::read_lammps_dump(test::data_file(name), FrameRange::make(start, stop, 1));
}

Selection all_atoms(const Trajectory& t) {
    Selection s(t.n_atoms);
    for (std::size_t i = 0; i < t.n_atoms; ++i) s[i] = i;
    return s;
}

}  // namespace

TEST(PartialMerge, RdfOfFrameBlocksMergesToTheWholeCount) {
    const Trajectory whole = frames_of("lj_small_wrapped.dump", 0, std::nullopt);
    const Selection all = all_atoms(whole);
    const auto expected = analysis::rdf_histogram(whole, all, all, 4.0, 40);
    analysis::RdfPartial total;
    for (auto [start, stop] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 4}, {4, 6}}) {
        const Trajectory block = frames_of("lj_small_wrapped.dump", start, stop);
        analysis::merge_rdf(total, analysis::rdf_partial(block, all, all, 4.0, 40));
    }
    EXPECT_EQ(total.counts, expected);
    EXPECT_EQ(total.frames, whole.n_frames);
    EXPECT_DOUBLE_EQ(total.pairs, static_cast<double>(whole.n_atoms) * static_cast<double>(whole.n_atoms));
    const auto merged = analysis::normalise_rdf(total);
    const auto direct = analysis::compute_rdf(whole, all, all, 4.0, 40);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_NEAR(merged.g_r[i], direct.g_r[i], 1e-12 * (1 + direct.g_r[i]));

    // Parts of other bins or other groups do not merge.
    auto other_bins = analysis::rdf_partial(whole, all, all, 4.0, 20);
    EXPECT_THROW(analysis::merge_rdf(total, other_bins), Error);
    auto other_groups = analysis::rdf_partial(whole, {0, 1}, all, 4.0, 40);
    EXPECT_THROW(analysis::merge_rdf(total, other_groups), Error);
}

TEST(PartialMerge, MsdOfAtomBlocksMergesToTheWholeGroup) {
    const Trajectory whole = frames_of("lj_small_wrapped.dump", 0, std::nullopt);
    const Selection all = all_atoms(whole);
    for (auto method : {analysis::MsdMethod::direct, analysis::MsdMethod::fourier}) {
        const auto direct = analysis::compute_msd(whole, all, 0, 0.5, nullptr, method);
        analysis::MsdPartial total;
        for (std::size_t first = 0; first < all.size(); first += 7) {
            const Selection block(all.begin() + first, all.begin() + std::min(all.size(), first + 7));
            analysis::merge_msd(total, analysis::msd_partial(whole, block, 0, nullptr, method));
        }
        EXPECT_EQ(total.entries, all.size());
        const auto merged = analysis::finish_msd(total, 0.5);
        ASSERT_EQ(merged.msd.size(), direct.msd.size());
        for (std::size_t a = 0; a < direct.msd.size(); ++a) {
            EXPECT_NEAR(merged.msd[a], direct.msd[a], 1e-12 * direct.msd.back());
            EXPECT_EQ(merged.time[a], direct.time[a]);
        }
    }
    analysis::MsdPartial total = analysis::msd_partial(whole, {0}, 0);
    EXPECT_THROW(analysis::merge_msd(total, analysis::msd_partial(frames_of("lj_small_wrapped.dump", 1, 6), {1}, 0)),
                 Error);
}
