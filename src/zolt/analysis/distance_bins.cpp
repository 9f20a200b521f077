/*
 * Measures the distances from one probe point to gathered candidate points and counts them in a
 * histogram, with a scalar, a 256-bit and a 512-bit kernel. A caller fills DistanceCandidates
 * through append, then calls bin_distances for a probe, which picks the kernel by vector width.
 * The kernels share one scheme: squared distances that pass the cut-off and key tests are packed
 * at the front of a small buffer, and a flush turns them into bin numbers and counts them. Roots
 * and divisions are thus spent only on pairs within the cut-off.
 */
#include "zolt/analysis/distance_bins.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zolt::analysis {
namespace {

// Squared distances that count are packed into a buffer of this many entries (plus one vector)
// and binned when it is full, at the end of the candidates.
constexpr std::size_t kBatch = 64;

// This file is compiled with -ffp-contract=off: a fused multiply-add would round d2 differently
// from the plain build, and the counts must not depend on the processor.

// Adds near[0, found) (distances in bin widths) to their bins, then empties the buffer.
inline void add_to_bins(const double* near, std::size_t& found, const BinProbe& probe, std::uint64_t* histogram,
                        std::size_t n_bins) {
    // The cast truncates, which equals floor because distances are not negative: with dr 0.5 a
    // distance of 1.3 arrives as 2.6 and lands in bin 2. The bound check drops distances that pass
    // the cut-off but lie beyond the last bin.
    for (std::size_t k = 0; k < found; ++k) {
        const auto bin = static_cast<std::size_t>(near[k]);
        if (bin < n_bins) histogram[bin] += probe.weight;
    }
    found = 0;
}

// Probe coordinates less the segment's lattice shift, rounded once per segment: the same
// values as subtracting the shift per candidate.
struct Shifted {
    double x, y, z;
};
inline Shifted shifted(const BinProbe& p, const DistanceCandidates::Segment& s) {
    return {p.x - s.shift_x, p.y - s.shift_y, p.z - s.shift_z};
}

// Stores each squared distance at near[found] and advances found only when the pair counts, so the
// next candidate overwrites a rejected value.
void bin_generic(const DistanceCandidates& c, std::size_t first, const BinProbe& probe, std::uint64_t* histogram,
                 std::size_t n_bins) {
    std::array<double, kBatch + 1> near;  // the one beyond kBatch - 1 is written, never counted
    std::size_t found = 0;
    const auto flush = [&] {
        for (std::size_t k = 0; k < found; ++k) near[k] = std::sqrt(near[k]) / probe.dr;
        add_to_bins(near.data(), found, probe, histogram, n_bins);
    };
    for (const DistanceCandidates::Segment& s : c.segments) {
        const Shifted q = shifted(probe, s);
        // `first` indexes the joined arrays, not one segment: with segments [0, 5) and [5, 9) and
        // first 7, the loop is empty for the first segment and starts at 7 in the second.
        for (std::size_t j = std::max(s.begin, first); j < s.end; ++j) {
            const double dx = q.x - c.x[j], dy = q.y - c.y[j], dz = q.z - c.z[j];
            const double d2 = dx * dx + dy * dy + dz * dz;
            near[found] = d2;
            // The bitwise & combines both tests without a jump. The cut-off is strict, so a d2
            // equal to r2 is left out, and so is a NaN.
            found += static_cast<std::size_t>((d2 < probe.r2) & (c.key[j] != probe.key));
            if (found == kBatch) flush();
        }
    }
    flush();
}

#if defined(__x86_64__)
// Lane permutations that pack the chosen doubles of a 256-bit vector to its front, per 4-bit
// choice, as pairs of 32-bit indices.
struct PackTable {
    // A row is 32 bytes, so the alignment holds for each row, as the aligned load in bin_avx2
    // requires.
    alignas(32) std::int32_t index[16][8];
};
// Bit `lane` of m chooses that double. For m = 0b1010 (lanes 1 and 3) the row is 2, 3, 6, 7, 0, 0,
// 0, 0; the trailing zeros only repeat lane 0 in places that are not counted.
constexpr PackTable make_pack_table() {
    PackTable t{};
    for (int m = 0; m < 16; ++m) {
        int out = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if ((m >> lane) & 1) {
                t.index[m][2 * out] = 2 * lane;
                t.index[m][2 * out + 1] = 2 * lane + 1;
                ++out;
            }
        }
    }
    return t;
}
constexpr PackTable kPack = make_pack_table();

// Converts four entries at a time and the rest singly: 66 entries take 16 vectors and 2 scalar
// steps. Square root and division are correctly rounded in both forms, so an entry's bin does not
// depend on which path it took.
__attribute__((target("avx2"))) void flush_avx2(double* near, std::size_t& found, const BinProbe& probe,
                                                std::uint64_t* histogram, std::size_t n_bins) {
    const __m256d dr = _mm256_set1_pd(probe.dr);
    std::size_t k = 0;
    for (; k + 4 <= found; k += 4) {
        _mm256_storeu_pd(near + k, _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(near + k)), dr));
    }
    for (; k < found; ++k) near[k] = std::sqrt(near[k]) / probe.dr;
    add_to_bins(near, found, probe, histogram, n_bins);
}

__attribute__((target("avx2"))) void bin_avx2(const DistanceCandidates& c, std::size_t first, const BinProbe& probe,
                                              std::uint64_t* histogram, std::size_t n_bins) {
    alignas(32) double near[kBatch + 4];  // room for one packed vector beyond kBatch - 1
    std::size_t found = 0;
    const __m256d r2 = _mm256_set1_pd(probe.r2);
    const __m256i key = _mm256_set1_epi64x(static_cast<long long>(probe.key));
    const auto* keys = reinterpret_cast<const long long*>(c.key.data());
    for (const DistanceCandidates::Segment& s : c.segments) {
        const Shifted q = shifted(probe, s);
        const __m256d qx = _mm256_set1_pd(q.x), qy = _mm256_set1_pd(q.y), qz = _mm256_set1_pd(q.z);
        for (std::size_t j = std::max(s.begin, first); j < s.end; j += 4) {
            const std::size_t left = s.end - j;
            unsigned lanes = 0xf;
            __m256d x, y, z;
            __m256i k;
            if (left >= 4) {
                x = _mm256_loadu_pd(c.x.data() + j);
                y = _mm256_loadu_pd(c.y.data() + j);
                z = _mm256_loadu_pd(c.z.data() + j);
                k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + j));
            } else {
                // The last 1 to 3 candidates of a segment: left = 3 gives lanes 0b111 and a load
                // mask set in lanes 0 to 2. Masked loads do not read past the arrays or into the
                // next segment, which has another shift.
                lanes = (1u << left) - 1;
                const __m256i load = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(left)),
                                                        _mm256_set_epi64x(3, 2, 1, 0));
                x = _mm256_maskload_pd(c.x.data() + j, load);
                y = _mm256_maskload_pd(c.y.data() + j, load);
                z = _mm256_maskload_pd(c.z.data() + j, load);
                k = _mm256_maskload_epi64(keys + j, load);
            }
            const __m256d dx = _mm256_sub_pd(qx, x), dy = _mm256_sub_pd(qy, y), dz = _mm256_sub_pd(qz, z);
            // Summed in the same order as in bin_generic; another order could round differently
            // and move a pair to a neighbouring bin.
            const __m256d d2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                             _mm256_mul_pd(dz, dz));
            const auto within = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(d2, r2, _CMP_LT_OQ)));
            const auto same = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(k, key))));
            // Lanes without a candidate were loaded as zeros and could pass both tests, so `lanes`
            // has to remove them.
            const unsigned counted = within & ~same & lanes;
            const __m256i pack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack.index[counted]));
            // The permutation moves 32-bit halves, hence the casts and the index pairs. Four
            // doubles are stored whatever the count; those beyond the counted ones are overwritten
            // by the next store.
            _mm256_storeu_pd(near + found, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(d2), pack)));
            found += static_cast<std::size_t>(std::popcount(counted));
            // found grows by up to four and can step over kBatch, from 63 to 67 for instance, so
            // the test is >= and not ==.
            if (found >= kBatch) flush_avx2(near, found, probe, histogram, n_bins);
        }
    }
    flush_avx2(near, found, probe, histogram, n_bins);
}

// The same with 512-bit instructions: the candidates that count are packed by compress
// instructions.
__attribute__((target("avx512f"))) void flush_avx512(double* near, std::size_t& found, const BinProbe& probe,
                                                     std::uint64_t* histogram, std::size_t n_bins) {
    const __m512d dr = _mm512_set1_pd(probe.dr);
    std::size_t k = 0;
    // found can reach 71 here (63 plus a full vector), which makes eight vectors and seven scalar
    // steps.
    for (; k + 8 <= found; k += 8) {
        _mm512_storeu_pd(near + k, _mm512_div_pd(_mm512_maskz_sqrt_pd(0xff, _mm512_loadu_pd(near + k)), dr));
    }
    for (; k < found; ++k) near[k] = std::sqrt(near[k]) / probe.dr;
    add_to_bins(near, found, probe, histogram, n_bins);
}

__attribute__((target("avx512f"))) void bin_avx512(const DistanceCandidates& c, std::size_t first,
                                                   const BinProbe& probe, std::uint64_t* histogram,
                                                   std::size_t n_bins) {
    alignas(64) double near[kBatch + 8];  // room for one packed vector beyond kBatch - 1
    std::size_t found = 0;
    const __m512d r2 = _mm512_set1_pd(probe.r2);
    const __m512i key = _mm512_set1_epi64(static_cast<long long>(probe.key));
    for (const DistanceCandidates::Segment& s : c.segments) {
        const Shifted q = shifted(probe, s);
        const __m512d qx = _mm512_set1_pd(q.x), qy = _mm512_set1_pd(q.y), qz = _mm512_set1_pd(q.z);
        for (std::size_t j = std::max(s.begin, first); j < s.end; j += 8) {
            const std::size_t left = s.end - j;
            // One bit per remaining candidate: left = 5 gives 0b11111. Full vectors are handled
            // apart because shifting by a large `left` would be undefined.
            const __mmask8 lanes = left >= 8 ? __mmask8(0xff) : static_cast<__mmask8>((1u << left) - 1);
            const __m512d dx = _mm512_sub_pd(qx, _mm512_maskz_loadu_pd(lanes, c.x.data() + j));
            const __m512d dy = _mm512_sub_pd(qy, _mm512_maskz_loadu_pd(lanes, c.y.data() + j));
            const __m512d dz = _mm512_sub_pd(qz, _mm512_maskz_loadu_pd(lanes, c.z.data() + j));
            const __m512d d2 = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)),
                                             _mm512_mul_pd(dz, dz));
            // Comparing under `lanes` clears the bits past the segment's end, and the key test
            // under `within` keeps them clear.
            const __mmask8 within = _mm512_mask_cmp_pd_mask(lanes, d2, r2, _CMP_LT_OQ);
            const __mmask8 counted =
                _mm512_mask_cmpneq_epi64_mask(within, _mm512_maskz_loadu_epi64(lanes, c.key.data() + j), key);
            _mm512_storeu_pd(near + found, _mm512_maskz_compress_pd(counted, d2));
            found += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(counted)));
            if (found >= kBatch) flush_avx512(near, found, probe, histogram, n_bins);
        }
    }
    flush_avx512(near, found, probe, histogram, n_bins);
}
#endif

using Kernel = void (*)(const DistanceCandidates&, std::size_t, const BinProbe&, std::uint64_t*, std::size_t);

// Does not ask whether the processor has the width; the caller must. On other architectures each
// width gets the scalar kernel.
Kernel kernel_of(VectorWidth width) {
#if defined(__x86_64__)
    if (width == VectorWidth::bits512) return bin_avx512;
    if (width == VectorWidth::bits256) return bin_avx2;
#endif
    return bin_generic;
}

VectorWidth widest() {
    for (VectorWidth w : {VectorWidth::bits512, VectorWidth::bits256}) {
        if (processor_has(w)) return w;
    }
    return VectorWidth::scalar;
}

}  // namespace

// The arrays and segments must be emptied together, since segments hold positions in the arrays.
// The vectors keep their capacity, so refilling the same object can avoid allocations.
void DistanceCandidates::clear() {
    for (auto* v : {&x, &y, &z}) v->clear();
    key.clear();
    segments.clear();
}

// The segment is recorded before the inserts because x.size() is then still its begin: with 10
// entries held, slots [4, 7) become segment [10, 13). The source arrays must not be this object's
// own vectors, which may reallocate while being inserted into.
void DistanceCandidates::append(const double* xs, const double* ys, const double* zs, const std::uint64_t* keys,
                                std::size_t first, std::size_t last, double sx, double sy, double sz) {
    segments.push_back({x.size(), x.size() + (last - first), sx, sy, sz});
    x.insert(x.end(), xs + first, xs + last);
    y.insert(y.end(), ys + first, ys + last);
    z.insert(z.end(), zs + first, zs + last);
    key.insert(key.end(), keys + first, keys + last);
}

bool processor_has(VectorWidth width) {
#if defined(__x86_64__)
    if (width == VectorWidth::bits512) return __builtin_cpu_supports("avx512f");
    if (width == VectorWidth::bits256) return __builtin_cpu_supports("avx2");
#endif
    return width == VectorWidth::scalar;
}

// The return value counts candidates from `first` on, including those then left out by key or
// cut-off. The segments must cover the arrays without gaps, as append leaves them, for that number
// to match the work done.
std::size_t bin_distances(const DistanceCandidates& candidates, std::size_t first, const BinProbe& probe,
                          std::span<std::uint64_t> histogram, VectorWidth width) {
    if (first >= candidates.size()) return 0;
    kernel_of(width)(candidates, first, probe, histogram.data(), histogram.size());
    return candidates.size() - first;
}

std::size_t bin_distances(const DistanceCandidates& candidates, std::size_t first, const BinProbe& probe,
                          std::span<std::uint64_t> histogram) {
    // Determined once, at the first call; initialisation of a local static is thread-safe.
    static const VectorWidth width = widest();
    return bin_distances(candidates, first, probe, histogram, width);
}

}  // namespace zolt::analysis
