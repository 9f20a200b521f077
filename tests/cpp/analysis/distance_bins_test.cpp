/*
 * Compares the histograms that `bin_distances` fills at each vector width with bins computed by a
 * plain loop in the test. Each round draws fresh candidates, moves the probe and picks a start
 * index, then demands exactly equal counts from every width the processor has.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "zolt/analysis/distance_bins.hpp"

using namespace zolt::analysis;

namespace {

// Segments of random lengths (0 to 13, so vector tails of every size occur) with random
// lattice shifts, some candidates sharing the probe's key.
DistanceCandidates random_candidates(std::mt19937_64& rng, std::uint64_t probe_key) {
    std::uniform_real_distribution<double> coord(-6.0, 6.0);
    std::uniform_int_distribution<int> length(0, 13), shift(-1, 1), key(0, 9);
    DistanceCandidates c;
    for (int s = 0; s < 9; ++s) {
        std::vector<double> xs, ys, zs;
        std::vector<std::uint64_t> keys;
        for (int n = length(rng); n > 0; --n) {
            xs.push_back(coord(rng));
            ys.push_back(coord(rng));
            zs.push_back(coord(rng));
            // About one candidate in ten gets the probe's key and must not be counted; the others
            // get 100 or more, which never equals the key 7 used below.
            keys.push_back(key(rng) == 0 ? probe_key : 100 + keys.size());
        }
        c.append(xs.data(), ys.data(), zs.data(), keys.data(), 0, xs.size(), 10.0 * shift(rng), 10.0 * shift(rng),
                 10.0 * shift(rng));
    }
    return c;
}

}  // namespace

TEST(DistanceBins, EveryVectorWidthBinsAsThePlainLoop) {
    std::mt19937_64 rng(11);
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        // The probe's x runs from -40 to 49.7 while shifted candidates stay within 16 of the
        // origin, so the first and last rounds must leave the histogram empty.
        const BinProbe probe{0.3 * round - 40.0, 1.5, -2.0 + 0.01 * round, 7, 36.0, 0.37, round % 2 ? 2u : 1u};
        const DistanceCandidates c = random_candidates(rng, probe.key);
        // The start may fall inside a segment; the size check avoids a modulo by zero.
        const std::size_t first = c.size() == 0 ? 0 : rng() % c.size();
        // Bins written out from the definition, one candidate at a time.
        std::vector<std::uint64_t> expected(15, 0);
        for (const auto& s : c.segments) {
            for (std::size_t j = std::max(s.begin, first); j < s.end; ++j) {
                const double dx = (probe.x - s.shift_x) - c.x[j], dy = (probe.y - s.shift_y) - c.y[j],
                             dz = (probe.z - s.shift_z) - c.z[j];
                const double d2 = dx * dx + dy * dy + dz * dz;
                const auto bin = static_cast<std::size_t>(std::sqrt(d2) / probe.dr);
                // The 15 bins end at 15 × 0.37 = 5.55, short of the cutoff 6: a distance of 5.8
                // gives bin 15 and is dropped.
                if (d2 < probe.r2 && c.key[j] != probe.key && bin < expected.size()) expected[bin] += probe.weight;
            }
        }
        for (VectorWidth width : {VectorWidth::scalar, VectorWidth::bits256, VectorWidth::bits512}) {
            if (!processor_has(width)) continue;
            std::vector<std::uint64_t> histogram(15, 0);
            const std::size_t measured = bin_distances(c, first, probe, histogram, width);
            // The return value counts every candidate from `first` on, including those beyond the
            // cutoff or with the probe's key.
            EXPECT_EQ(measured, c.size() > first ? c.size() - first : 0);
            EXPECT_EQ(histogram, expected) << "round " << round << ", width " << static_cast<int>(width);
            ++checked;
        }
    }
    EXPECT_GE(checked, 600);  // the scalar loop and at least one vector width
}
