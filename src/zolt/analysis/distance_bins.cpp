#include "zolt/analysis/distance_bins.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zolt::analysis {
namespace {

// Candidates measured per pass: squared distances first (vectorised), then the ones that count
// gathered without branching, then their bins.
constexpr std::size_t kBatch = 64;

// This file is compiled with -ffp-contract=off: a fused multiply-add would round d2 differently
// from the plain build, and the counts must not depend on the processor.
__attribute__((target_clones("avx2", "default"))) void bin_batches(
    const double* __restrict x, const double* __restrict y, const double* __restrict z, const double* __restrict sx,
    const double* __restrict sy, const double* __restrict sz, const std::uint64_t* __restrict keys, std::size_t n,
    const BinProbe& probe, std::uint64_t* __restrict histogram, std::size_t n_bins) {
    alignas(64) double d2[kBatch];
    alignas(64) double near[kBatch];
    const double px = probe.x, py = probe.y, pz = probe.z, r2 = probe.r2, dr = probe.dr;
    const std::uint64_t key = probe.key, weight = probe.weight;
    for (std::size_t j0 = 0; j0 < n; j0 += kBatch) {
        const std::size_t m = std::min(kBatch, n - j0);
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t j = j0 + k;
            const double dx = (px - sx[j]) - x[j], dy = (py - sy[j]) - y[j], dz = (pz - sz[j]) - z[j];
            d2[k] = dx * dx + dy * dy + dz * dz;
        }
        std::size_t found = 0;
        for (std::size_t k = 0; k < m; ++k) {
            near[found] = d2[k];
            found += static_cast<std::size_t>((d2[k] < r2) & (keys[j0 + k] != key));
        }
        for (std::size_t k = 0; k < found; ++k) near[k] = std::sqrt(near[k]) / dr;
        for (std::size_t k = 0; k < found; ++k) {
            const auto bin = static_cast<std::size_t>(near[k]);
            if (bin < n_bins) histogram[bin] += weight;
        }
    }
}

#if defined(__x86_64__)
// The same with 512-bit instructions written out: the candidates that count are packed by
// compress instructions instead of one test and store per candidate.
__attribute__((target("avx512f"))) void bin_batches_avx512(
    const double* __restrict x, const double* __restrict y, const double* __restrict z, const double* __restrict sx,
    const double* __restrict sy, const double* __restrict sz, const std::uint64_t* __restrict keys, std::size_t n,
    const BinProbe& probe, std::uint64_t* __restrict histogram, std::size_t n_bins) {
    alignas(64) double near[kBatch + 8] = {};  // lanes past the packed ones are read, never used
    const __m512d px = _mm512_set1_pd(probe.x), py = _mm512_set1_pd(probe.y), pz = _mm512_set1_pd(probe.z);
    const __m512d r2 = _mm512_set1_pd(probe.r2), dr = _mm512_set1_pd(probe.dr);
    const __m512i key = _mm512_set1_epi64(static_cast<long long>(probe.key));
    for (std::size_t j0 = 0; j0 < n; j0 += kBatch) {
        const std::size_t m = std::min(kBatch, n - j0);
        std::size_t found = 0;
        for (std::size_t k = 0; k < m; k += 8) {
            const std::size_t j = j0 + k;
            const __mmask8 lanes = m - k >= 8 ? __mmask8(0xff) : static_cast<__mmask8>((1u << (m - k)) - 1);
            const __m512d dx = _mm512_sub_pd(_mm512_sub_pd(px, _mm512_maskz_loadu_pd(lanes, sx + j)), _mm512_maskz_loadu_pd(lanes, x + j));
            const __m512d dy = _mm512_sub_pd(_mm512_sub_pd(py, _mm512_maskz_loadu_pd(lanes, sy + j)), _mm512_maskz_loadu_pd(lanes, y + j));
            const __m512d dz = _mm512_sub_pd(_mm512_sub_pd(pz, _mm512_maskz_loadu_pd(lanes, sz + j)), _mm512_maskz_loadu_pd(lanes, z + j));
            const __m512d d2 = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)), _mm512_mul_pd(dz, dz));
            const __mmask8 within = _mm512_mask_cmp_pd_mask(lanes, d2, r2, _CMP_LT_OQ);
            const __mmask8 counted = _mm512_mask_cmpneq_epi64_mask(within, _mm512_maskz_loadu_epi64(lanes, keys + j), key);
            _mm512_storeu_pd(near + found, _mm512_maskz_compress_pd(counted, d2));
            found += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(counted)));
        }
        for (std::size_t k = 0; k < found; k += 8) {
            _mm512_storeu_pd(near + k, _mm512_div_pd(_mm512_maskz_sqrt_pd(0xff, _mm512_loadu_pd(near + k)), dr));
        }
        for (std::size_t k = 0; k < found; ++k) {
            const auto bin = static_cast<std::size_t>(near[k]);
            if (bin < n_bins) histogram[bin] += probe.weight;
        }
    }
}
#endif

}  // namespace

void DistanceCandidates::resize(std::size_t n) {
    for (auto* v : {&x, &y, &z, &shift_x, &shift_y, &shift_z}) v->resize(n);
    key.resize(n);
}

void DistanceCandidates::fill(std::size_t at, const double* xs, const double* ys, const double* zs,
                              const std::uint64_t* keys, std::size_t first, std::size_t last, double sx, double sy,
                              double sz) {
    std::copy(xs + first, xs + last, x.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(ys + first, ys + last, y.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(zs + first, zs + last, z.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(keys + first, keys + last, key.begin() + static_cast<std::ptrdiff_t>(at));
    const auto n = static_cast<std::ptrdiff_t>(last - first), from = static_cast<std::ptrdiff_t>(at);
    std::fill(shift_x.begin() + from, shift_x.begin() + from + n, sx);
    std::fill(shift_y.begin() + from, shift_y.begin() + from + n, sy);
    std::fill(shift_z.begin() + from, shift_z.begin() + from + n, sz);
}

void bin_distances(const DistanceCandidates& c, std::size_t first, std::size_t last, const BinProbe& probe,
                   std::span<std::uint64_t> histogram) {
    if (first >= last) return;
#if defined(__x86_64__)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (avx512) {
        bin_batches_avx512(c.x.data() + first, c.y.data() + first, c.z.data() + first, c.shift_x.data() + first,
                           c.shift_y.data() + first, c.shift_z.data() + first, c.key.data() + first, last - first,
                           probe, histogram.data(), histogram.size());
        return;
    }
#endif
    bin_batches(c.x.data() + first, c.y.data() + first, c.z.data() + first, c.shift_x.data() + first,
                c.shift_y.data() + first, c.shift_z.data() + first, c.key.data() + first, last - first, probe,
                histogram.data(), histogram.size());
}

}  // namespace zolt::analysis
