#pragma once
#include <cstddef>
#include <vector>

#include "zolt/analysis/msd.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

// Time-correlation sums of n vectors held as U (F rows of 3n values): C[a] = Σ_t Σ_k v_k(t)·v_k(t+a)
// over origins t = 0 .. F-a-1, for lags a = 0 .. last_lag. Taken from the displacement sums of
// the MSD (direct or Fourier, as `method` picks), since |v(t+a) - v(t)|² = |v(t+a)|² + |v(t)|² -
// 2 v(t)·v(t+a): C[a] = (Σ_{t<F-a} |v(t)|² + Σ_{t>=a} |v(t)|² - D[a]) / 2.
std::vector<double> correlation_sums(const std::vector<double>& u, std::size_t frames, std::size_t n,
                                     std::size_t last_lag, util::ProgressMeter* progress = nullptr,
                                     MsdMethod method = MsdMethod::automatic);

}  // namespace zolt::analysis
