#include <gtest/gtest.h>

#include <cmath>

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

// Merged results that would be zeros or wrapped sums without a word are refused instead.
TEST(PartialMerge, EmptyOrOverflowingPartsAreRefused) {
    analysis::RdfPartial rdf{.counts = {1, 2}, .frames = 1, .volume_sum = 1000.0, .pairs = 4.0, .r_max = 2.0};
    EXPECT_NO_THROW(analysis::normalise_rdf(rdf));
    const struct { const char* name; void (*spoil)(analysis::RdfPartial&); } rdf_cases[] = {
        {"no frames", [](analysis::RdfPartial& p) { p.frames = 0; }},
        {"no volume", [](analysis::RdfPartial& p) { p.volume_sum = 0.0; }},
        {"negative pairs", [](analysis::RdfPartial& p) { p.pairs = -1.0; }},
        {"no bins", [](analysis::RdfPartial& p) { p.counts.clear(); }},
        {"cut-off not a number", [](analysis::RdfPartial& p) { p.r_max = std::nan(""); }},
    };
    for (const auto& c : rdf_cases) {
        analysis::RdfPartial spoiled = rdf;
        c.spoil(spoiled);
        EXPECT_THROW(analysis::normalise_rdf(spoiled), Error) << c.name;
    }
    analysis::RdfPartial total = rdf, huge = rdf;
    huge.counts[1] = ~std::uint64_t{0} - 1;
    try {
        analysis::merge_rdf(total, huge);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "RDF counts of bin 1 overflow a 64-bit count when merged");
    }

    analysis::MsdPartial msd;
    for (auto& axis : msd.sums) axis = {0.0, 3.0};
    msd.entries = 1;
    msd.frames = 2;
    EXPECT_EQ(analysis::finish_msd(msd, 2.0).msd, (std::vector<double>{0.0, 9.0}));
    for (const double dt : {0.0, -1.0, std::nan("")}) EXPECT_THROW(analysis::finish_msd(msd, dt), Error) << dt;
    analysis::MsdPartial no_entries = msd;
    no_entries.entries = 0;
    EXPECT_THROW(analysis::finish_msd(no_entries, 1.0), Error);
    analysis::MsdPartial more_lags = msd;
    more_lags.frames = 1;
    EXPECT_THROW(analysis::finish_msd(more_lags, 1.0), Error);
}
