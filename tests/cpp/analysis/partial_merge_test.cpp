/*
 * Checks that an analysis done in pieces and merged gives the same result as one pass over the
 * same data, and that unusable or inconsistent pieces throw instead of giving numbers. The path is
 * the same throughout: a partial is computed or written by hand, merged into a default-constructed
 * total, then turned into averages by a normalise or finish call. RDF work is split by frames and
 * MSD work by atoms, both on one small dump file. The later tests use tiny hand-written partials,
 * so that expected values and error messages can be worked out on paper. No state passes from one
 * test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../io/temp_file.hpp"
#include "zolt/analysis/bond_acf.hpp"
#include "zolt/analysis/density_profile.hpp"
#include "zolt/analysis/end_to_end.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/persistence_length.hpp"
#include "zolt/analysis/rdf.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::Selection;

namespace {

// Reads the half-open range [start, stop) with stride 1, so ranges that share an endpoint share no
// frame. An empty `stop` reads to the end of the file.
Trajectory frames_of(const char* name, std::size_t start, std::optional<std::size_t> stop) {
    return io::read_lammps_dump(test::data_file(name), FrameRange::make(start, stop, 1));
}

// The identity selection 0 .. n_atoms - 1. It holds indices only, so one built from the whole
// trajectory also fits every frame block of the same file.
Selection all_atoms(const Trajectory& t) {
    Selection s(t.n_atoms);
    for (std::size_t i = 0; i < t.n_atoms; ++i) s[i] = i;
    return s;
}

}  // namespace

// Splitting by frames works for the RDF because each frame's pair counts are independent of the
// other frames.
TEST(PartialMerge, RdfOfFrameBlocksMergesToTheWholeCount) {
    const Trajectory whole = frames_of("lj_small_wrapped.dump", 0, std::nullopt);
    const Selection all = all_atoms(whole);
    const auto expected = analysis::rdf_histogram(whole, all, all, 4.0, 40);
    analysis::RdfPartial total;
    // Blocks of 1, 3 and 2 frames cover frames 0 to 5 once each. A gap or an overlap would change
    // both the counts and the frame total.
    for (auto [start, stop] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 4}, {4, 6}}) {
        const Trajectory block = frames_of("lj_small_wrapped.dump", start, stop);
        // The first merge goes into an empty total, which takes on the bins and groups of that
        // part; later parts must match them.
        analysis::merge_rdf(total, analysis::rdf_partial(block, all, all, 4.0, 40));
    }
    // Counts are integers, so the order of merging cannot change them and exact equality is
    // required.
    EXPECT_EQ(total.counts, expected);
    EXPECT_EQ(total.frames, whole.n_frames);
    // `pairs` is the number of ordered pairs in one frame, N × N with self pairs included. Unlike
    // counts and frames it must not grow with each merged block.
    EXPECT_DOUBLE_EQ(total.pairs, static_cast<double>(whole.n_atoms) * static_cast<double>(whole.n_atoms));
    const auto merged = analysis::normalise_rdf(total);
    const auto direct = analysis::compute_rdf(whole, all, all, 4.0, 40);
    // The tolerance is relative for large g(r), and the added 1 keeps it above zero in bins where
    // g(r) is 0.
    for (std::size_t i = 0; i < 40; ++i) EXPECT_NEAR(merged.g_r[i], direct.g_r[i], 1e-12 * (1 + direct.g_r[i]));

    // Parts of other bins or other groups do not merge.
    auto other_bins = analysis::rdf_partial(whole, all, all, 4.0, 20);
    EXPECT_THROW(analysis::merge_rdf(total, other_bins), Error);
    // Same bins, but group A has two atoms, so its pairs are normalised by a different number.
    auto other_groups = analysis::rdf_partial(whole, {0, 1}, all, 4.0, 40);
    EXPECT_THROW(analysis::merge_rdf(total, other_groups), Error);
}

// The MSD is split by atoms, not frames: a displacement over a lag needs two frames, and pairs
// that straddle two frame blocks would be lost.
TEST(PartialMerge, MsdOfAtomBlocksMergesToTheWholeGroup) {
    const Trajectory whole = frames_of("lj_small_wrapped.dump", 0, std::nullopt);
    const Selection all = all_atoms(whole);
    for (auto method : {analysis::MsdMethod::direct, analysis::MsdMethod::fourier}) {
        // `direct` is the result of a single pass, whichever method computes it.
        const auto direct = analysis::compute_msd(whole, all, 0, 0.5, nullptr, method);
        analysis::MsdPartial total;
        for (std::size_t first = 0; first < all.size(); first += 7) {
            // The minimum stops the last block at the end of the selection: ten atoms would give
            // blocks of 7 and 3.
            const Selection block(all.begin() + first, all.begin() + std::min(all.size(), first + 7));
            analysis::merge_msd(total, analysis::msd_partial(whole, block, 0, nullptr, method));
        }
        EXPECT_EQ(total.entries, all.size());
        const auto merged = analysis::finish_msd(total, 0.5);
        ASSERT_EQ(merged.msd.size(), direct.msd.size());
        for (std::size_t a = 0; a < direct.msd.size(); ++a) {
            // The error is measured against the MSD at the longest lag, because a Fourier sum
            // carries rounding from its largest terms into small values such as lag 0.
            EXPECT_NEAR(merged.msd[a], direct.msd[a], 1e-12 * direct.msd.back());
            EXPECT_EQ(merged.time[a], direct.time[a]);
        }
    }
    // Six frames here against five in the part below (frames 1 to 5), so the two do not cover the
    // same lags.
    analysis::MsdPartial total = analysis::msd_partial(whole, {0}, 0);
    EXPECT_THROW(analysis::merge_msd(total, analysis::msd_partial(frames_of("lj_small_wrapped.dump", 1, 6), {1}, 0)),
                 Error);
}

// Merged results that would be zeros or wrapped sums without a word are refused instead.
TEST(PartialMerge, EmptyOrOverflowingPartsAreRefused) {
    analysis::RdfPartial rdf{.counts = {1, 2}, .frames = 1, .volume_sum = 1000.0, .pairs = 4.0, .r_max = 2.0};
    // Shows that the unspoiled partial is accepted, so each throw below comes from the one field
    // changed.
    EXPECT_NO_THROW(analysis::normalise_rdf(rdf));
    const struct { const char* name; void (*spoil)(analysis::RdfPartial&); } rdf_cases[] = {
        {"no frames", [](analysis::RdfPartial& p) { p.frames = 0; }},
        {"no volume", [](analysis::RdfPartial& p) { p.volume_sum = 0.0; }},
        {"negative pairs", [](analysis::RdfPartial& p) { p.pairs = -1.0; }},
        {"no bins", [](analysis::RdfPartial& p) { p.counts.clear(); }},
        {"cut-off not a number", [](analysis::RdfPartial& p) { p.r_max = std::nan(""); }},
    };
    for (const auto& c : rdf_cases) {
        // A fresh copy per case keeps the spoiled fields from adding up.
        analysis::RdfPartial spoiled = rdf;
        c.spoil(spoiled);
        EXPECT_THROW(analysis::normalise_rdf(spoiled), Error) << c.name;
    }
    analysis::RdfPartial total = rdf, huge = rdf;
    // This is 2^64 - 2. Added to the 2 already in bin 1 it makes 2^64, which would wrap to 0,
    // while bin 0 holds only 1 + 1; the message must therefore name bin 1.
    huge.counts[1] = ~std::uint64_t{0} - 1;
    try {
        analysis::merge_rdf(total, huge);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "RDF counts of bin 1 overflow a 64-bit count when merged");
    }

    analysis::MsdPartial msd;
    // With 2 frames, lag 1 has one origin, so its MSD is (3 + 3 + 3) / (1 entry × 1 origin) = 9.
    for (auto& axis : msd.sums) axis = {0.0, 3.0};
    msd.entries = 1;
    msd.frames = 2;
    EXPECT_EQ(analysis::finish_msd(msd, 2.0).msd, (std::vector<double>{0.0, 9.0}));
    for (const double dt : {0.0, -1.0, std::nan("")}) EXPECT_THROW(analysis::finish_msd(msd, dt), Error) << dt;
    analysis::MsdPartial no_entries = msd;
    no_entries.entries = 0;
    EXPECT_THROW(analysis::finish_msd(no_entries, 1.0), Error);
    // One frame only allows lag 0. The second lag would have 1 - 1 = 0 origins and a division by
    // zero.
    analysis::MsdPartial more_lags = msd;
    more_lags.frames = 1;
    EXPECT_THROW(analysis::finish_msd(more_lags, 1.0), Error);
}

// A partial from another process or a file may hold arrays that disagree with the rest of it:
// merges and finishes refuse it before they read or write past an array's end.
TEST(PartialMerge, ArraysThatDoNotFitTheirPartialAreRefused) {
    // Small consistent partials: 3 frames, 2 lags, 4 bins or separations.
    const analysis::EndToEndPartial ete{.frame_index = {0, 1, 2}, .frame_r2 = {4, 4, 4}, .acf_sums = {12, 8},
                                        .counts = {0, 3}, .r_max = 4.0, .molecules = 1};
    // Four bins in `settings` match the four sums. The mean volume is 3000 / 3 = 1000, which gives
    // each bin 250.
    const analysis::DensityPartial density{.settings = {2, 4, false, false}, .sums = {1, 2, 3, 4}, .frames = 3,
                                           .volume_sum = 3000.0, .spacing_sum = 30.0};
    const analysis::BondAcfPartial acf{.p1_sums = {3, 2}, .p2_sums = {3, 2}, .bonds = 1, .frames = 3};
    const analysis::PersistencePartial persistence{.cos_sums = {6, 3}, .counts = {6, 4}, .length_sum = 6.0, .bond_samples = 6};
    analysis::MsdPartial msd{.entries = 1, .frames = 3};
    for (auto& axis : msd.sums) axis = {0, 1};

    // Each case spoils one array of a copy and runs a merge (into a sound total) or a finish.
    const auto merged = [](auto total, auto part, auto spoil, auto merge) {
        spoil(part);
        merge(total, part);
    };
    const auto finished = [](auto part, auto spoil, auto finish) {
        spoil(part);
        finish(part);
    };
    using E = analysis::EndToEndPartial;
    const auto ete_finish = [](const E& p) { analysis::finish_end_to_end(p, 1.0); };
    // `run` is a std::function because the lambdas capture the partials and helpers by reference,
    // which a plain function pointer cannot hold.
    const struct {
        const char* name;
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {"end-to-end finish without frame_index",
         [&] { finished(ete, [](E& p) { p.frame_index.clear(); }, ete_finish); },
         "End-to-end partial result does not hold together: frame_r2 has 3 values for 0 frames of frame_index"},
        {"end-to-end merge of a longer frame_r2",
         [&] { merged(ete, ete, [](E& p) { p.frame_r2.push_back(4); }, analysis::merge_end_to_end); },
         "End-to-end partial result does not hold together: frame_r2 has 4 values for 3 frames of frame_index"},
        {"end-to-end finish of more lags than frames",
         [&] { finished(ete, [](E& p) { p.acf_sums.assign(5, 1.0); }, ete_finish); },
         "End-to-end partial result does not hold together: acf_sums has 5 values for only 3 frames of frame_index"},
        {"density merge of a longer sums",
         [&] { merged(density, density, [](auto& p) { p.sums.resize(1000); }, analysis::merge_density); },
         "Density partial result does not hold together: sums has 1000 values for 4 bins of settings"},
        {"density finish of a short sums",
         [&] { finished(density, [](auto& p) { p.sums.pop_back(); }, analysis::finish_density); },
         "Density partial result does not hold together: sums has 3 values for 4 bins of settings"},
        {"bond autocorrelation merge of a short p2_sums",
         [&] { merged(acf, acf, [](auto& p) { p.p2_sums.pop_back(); }, analysis::merge_bond_acf); },
         "Bond autocorrelation partial result does not hold together: p2_sums has 1 value for 2 lags of p1_sums"},
        {"bond autocorrelation finish of more lags than frames",
         [&] { finished(acf, [](auto& p) { p.frames = 1; }, [](const auto& p) { analysis::finish_bond_acf(p, 1.0); }); },
         "Bond autocorrelation partial result does not hold together: p1_sums has 2 values for only 1 frames"},
        {"persistence merge of a short counts",
         [&] { merged(persistence, persistence, [](auto& p) { p.counts.pop_back(); }, analysis::merge_persistence); },
         "Persistence-length partial result does not hold together: counts has 1 value for 2 separations of cos_sums"},
        {"persistence finish of a short counts",
         [&] { finished(persistence, [](auto& p) { p.counts.clear(); }, analysis::finish_persistence); },
         "Persistence-length partial result does not hold together: counts has 0 values for 2 separations of cos_sums"},
        {"MSD merge of a short axis",
         [&] { merged(msd, msd, [](auto& p) { p.sums[2].pop_back(); }, analysis::merge_msd); },
         "MSD partial result does not hold together: sums[2] has 1 value for 2 lags of sums[0]"},
        {"MSD finish of more lags than frames",
         [&] { finished(msd, [](auto& p) { p.frames = 1; }, [](const auto& p) { analysis::finish_msd(p, 1.0); }); },
         "MSD partial result does not hold together: sums[0] has 2 values for only 1 frames"},
    };
    for (const auto& c : cases) {
        // The try sits inside the loop and ADD_FAILURE does not return, so one case without an
        // error does not hide the rest.
        try {
            c.run();
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // The sound partials merge into empty totals and finish: ⟨R²⟩ = 12 / 3 frames = 4, P1(1) =
    // 2 / (1 bond × 2 origins) = 1, ⟨cos θ(1)⟩ = 3 / 4, density of bin 0 = 1 / (3 frames × 250 Å³).
    analysis::EndToEndPartial ete_total;
    // Merging into an empty total must leave the part's values as they are, including the settings
    // it is checked against.
    analysis::merge_end_to_end(ete_total, ete);
    EXPECT_DOUBLE_EQ(analysis::finish_end_to_end(ete_total, 1.0).mean_r2, 4.0);
    EXPECT_DOUBLE_EQ(analysis::finish_bond_acf(acf, 1.0).p1[1], 1.0);
    EXPECT_DOUBLE_EQ(analysis::finish_persistence(persistence).cos_theta[1], 0.75);
    analysis::DensityPartial density_total;
    analysis::merge_density(density_total, density);
    EXPECT_DOUBLE_EQ(analysis::finish_density(density_total).density[0], 1.0 / 750.0);
    EXPECT_EQ(analysis::finish_msd(msd, 1.0).msd, (std::vector<double>{0.0, 1.5}));  // 3 × 1 / (1 entry × 2 origins)
}

// The running count of n(r) cannot wrap: counts near 2^64 give a large coordination number,
// never a small one.
TEST(PartialMerge, CoordinationNumberOfHugeCountsDoesNotWrap) {
    // With one frame and one A atom, n(r) is the running count itself. An integer sum would go
    // from 2^64 - 1 to 0 in the second bin.
    const analysis::RdfPartial rdf{.counts = {~std::uint64_t{0}, 1}, .frames = 1, .volume_sum = 1000.0, .pairs = 4.0,
                                   .r_max = 2.0, .size_a = 1};
    const auto result = analysis::normalise_rdf(rdf);
    EXPECT_DOUBLE_EQ(result.n_r[0], 18446744073709551616.0);  // 2^64 - 1 as the nearest double
    // Equality is allowed because neighbouring doubles above 2^64 are 4096 apart, so adding 1 can
    // leave the value unchanged.
    EXPECT_GE(result.n_r[1], result.n_r[0]);
}
