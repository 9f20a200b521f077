/*
 * Forms the squared displacement sums per axis and lag in two ways that agree to rounding. The
 * direct way gives each lag to a task that walks all its time origins. The Fourier way gathers
 * power spectra and squares per block of atoms, adds them up serially, and derives the lags from
 * one inverse transform per axis. Tasks write to separate slots, so neither way needs a lock.
 */
#include "zolt/analysis/msd_sums.hpp"

#include <complex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unsupported/Eigen/FFT>

#include "zolt/util/progress.hpp"
#include "zolt/util/thread_pool.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::analysis {
namespace {

// Atoms per task of the Fourier method; fixed, so the merge order never depends on threads.
constexpr std::size_t kFourierBlock = 256;

}  // namespace

DisplacementSums direct_displacement_sums(const std::vector<double>& u, std::size_t frames, std::size_t n,
                                          std::size_t last_lag, util::ProgressMeter* progress) {
    DisplacementSums sums;
    // Slot 0 keeps this zero, since the loop over lags starts at 1.
    for (auto& s : sums) s.assign(last_lag + 1, 0.0);
    const std::size_t width = 3 * n;
    util::global_pool().execute([&] {
        // Low lags have more origins than high ones, so a grain of one lag lets the pool even out
        // the load.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(1, last_lag + 1, 1), [&](const auto& lags) {
            for (std::size_t a = lags.begin(); a != lags.end(); ++a) {
                double sx = 0.0, sy = 0.0, sz = 0.0;
                // With 5 frames and lag 2 the origins are 0, 1 and 2.
                for (std::size_t t = 0; t + a < frames; ++t) {
                    const double* from = u.data() + t * width;
                    const double* to = u.data() + (t + a) * width;
                    for (std::size_t k = 0; k < width; k += 3) {
                        const double dx = to[k] - from[k], dy = to[k + 1] - from[k + 1], dz = to[k + 2] - from[k + 2];
                        sx += dx * dx;
                        sy += dy * dy;
                        sz += dz * dz;
                    }
                }
                // The totals build up in locals in a fixed order, so a lag's result does not
                // depend on the number of threads.
                sums[0][a] = sx;
                sums[1][a] = sy;
                sums[2][a] = sz;
                util::check_interrupt();
                if (progress) progress->advance();
            }
        });
    });
    return sums;
}

// The padding keeps positive and negative lags apart in the circular correlation: 5 frames need 9
// places and get 16. frames must be at least 1, or 2 * frames - 1 wraps.
std::size_t fourier_length(std::size_t frames) {
    std::size_t m = 1;
    while (m < 2 * frames - 1) m *= 2;
    return m;
}

DisplacementSums fourier_displacement_sums(const std::vector<double>& u, std::size_t frames, std::size_t n,
                                           std::size_t last_lag, util::ProgressMeter* progress) {
    const std::size_t m = fourier_length(frames);
    const std::size_t width = 3 * n;
    // Rounded up: 600 atoms make blocks of 256, 256 and 88.
    const std::size_t n_blocks = (n + kFourierBlock - 1) / kFourierBlock;

    // Per block and axis: Σ over atoms of |Z_k|² (Z the transform of two atoms as x1 + i x2) and
    // Σ over atoms of x(t)², both of mean-shifted coordinates.
    struct BlockSums {
        std::array<std::vector<double>, 3> power, squares;
    };
    std::vector<BlockSums> blocks(n_blocks);

    util::global_pool().execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n_blocks, 1), [&](const auto& range) {
            // The transform object keeps plans and work space inside, so each task has its own.
            Eigen::FFT<double> fft;
            std::vector<std::complex<double>> signal(m), spectrum(m);
            for (std::size_t blk = range.begin(); blk != range.end(); ++blk) {
                BlockSums& out = blocks[blk];
                const std::size_t first = blk * kFourierBlock, last = std::min(n, first + kFourierBlock);
                for (int c = 0; c < 3; ++c) {
                    out.power[c].assign(m, 0.0);
                    out.squares[c].assign(frames, 0.0);
                    // The block size is even, so an atom without a partner can occur just at the
                    // end of the last block; its imaginary part is then zero.
                    for (std::size_t k = first; k < last; k += 2) {
                        const bool pair = k + 1 < last;
                        // Shifting by the mean keeps the cancellation in the sum of squares small.
                        double mean1 = 0.0, mean2 = 0.0;
                        for (std::size_t t = 0; t < frames; ++t) {
                            mean1 += u[t * width + 3 * k + c];
                            if (pair) mean2 += u[t * width + 3 * (k + 1) + c];
                        }
                        mean1 /= static_cast<double>(frames);
                        mean2 /= static_cast<double>(frames);
                        // Places from frames to m - 1 must be zero, or the correlation would pick
                        // up stray products.
                        std::fill(signal.begin(), signal.end(), std::complex<double>());
                        for (std::size_t t = 0; t < frames; ++t) {
                            const double x1 = u[t * width + 3 * k + c] - mean1;
                            const double x2 = pair ? u[t * width + 3 * (k + 1) + c] - mean2 : 0.0;
                            signal[t] = {x1, x2};
                            out.squares[c][t] += x1 * x1 + x2 * x2;
                        }
                        fft.fwd(spectrum, signal);
                        // std::norm is the squared magnitude, so no square root is taken.
                        for (std::size_t q = 0; q < m; ++q) out.power[c][q] += std::norm(spectrum[q]);
                    }
                }
                util::check_interrupt();
                if (progress) progress->advance(last - first);
            }
        });
    });

    DisplacementSums sums;
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum(m), correlation(m);
    for (int c = 0; c < 3; ++c) {
        std::vector<double> power(m, 0.0), squares(frames, 0.0);
        // Adding in block order, outside the tasks, makes the rounding the same for any number of
        // threads.
        for (const BlockSums& b : blocks) {
            for (std::size_t q = 0; q < m; ++q) power[q] += b.power[c][q];
            for (std::size_t t = 0; t < frames; ++t) squares[t] += b.squares[c][t];
        }
        // |X1|² + |X2|² at frequency q is (|Z_q|² + |Z_{m-q}|²) / 2.
        for (std::size_t q = 0; q < m; ++q) spectrum[q] = 0.5 * (power[q] + power[(m - q) % m]);
        // Eigen's inverse divides by m by default, so correlation[a] is the plain sum of x(t)
        // x(t+a).
        fft.inv(correlation, spectrum);

        auto& s = sums[c];
        s.assign(last_lag + 1, 0.0);
        double total = 0.0;
        for (double v : squares) total += v;
        double ends = 2.0 * total;  // Σ_{t<F-a} x(t)² + Σ_{t>=a} x(t)², updated lag by lag
        for (std::size_t a = 0; a <= last_lag; ++a) {
            // Each step drops the last origin of one sum and the first of the other. One atom at 0
            // then 2 has shifted values -1 and 1: ends goes from 4 to 2, the correlation at lag 1
            // is -1, and 2 + 2 gives the expected 4.
            if (a > 0) ends -= squares[a - 1] + squares[frames - a];
            // Lag 0 is set to zero outright, since the difference could leave a rounding
            // remainder.
            s[a] = a == 0 ? 0.0 : ends - 2.0 * correlation[a].real();
        }
    }
    return sums;
}

}  // namespace zolt::analysis
