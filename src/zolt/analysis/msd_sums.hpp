#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

// Sums of squared displacements per axis and lag: sums[c][a] = Σ_t Σ_k (U[t+a][3k+c] - U[t][3k+c])²
// over origins t = 0 .. F-a-1 and group entries k, for lags a = 0 .. last_lag. U holds F rows of
// 3n continuous coordinates.
using DisplacementSums = std::array<std::vector<double>, 3>;

// Every origin of every lag; lags run in parallel on the process-wide pool.
DisplacementSums direct_displacement_sums(const std::vector<double>& u, std::size_t frames, std::size_t n,
                                          std::size_t last_lag, util::ProgressMeter* progress);

// (x(t+a) - x(t))² summed over origins is Σ x(t)² + Σ x(t+a)² - 2 Σ x(t) x(t+a); the last term is
// the autocorrelation, taken from the power spectrum. Power spectra of all atoms are summed per
// axis (two atoms per complex transform), so one inverse transform per axis remains. Blocks of
// atoms run in parallel and are merged in block order.
DisplacementSums fourier_displacement_sums(const std::vector<double>& u, std::size_t frames, std::size_t n,
                                           std::size_t last_lag, util::ProgressMeter* progress);

// Transform length used for F frames: the smallest power of two >= 2F - 1.
std::size_t fourier_length(std::size_t frames);

}  // namespace zolt::analysis
