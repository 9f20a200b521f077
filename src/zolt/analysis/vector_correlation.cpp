/*
 * Derives correlation sums at every lag from running sums of squares and the MSD displacement
 * sums, so no products between frames are formed here.
 */
#include "zolt/analysis/vector_correlation.hpp"

namespace zolt::analysis {

std::vector<double> correlation_sums(const std::vector<double>& u, std::size_t frames, std::size_t n,
                                     std::size_t last_lag, util::ProgressMeter* progress, MsdMethod method) {
    std::vector<double> prefix(frames + 1, 0.0);  // prefix[t] = Σ_{t' < t} Σ_k |v_k(t')|²
    const std::size_t width = 3 * n;
    for (std::size_t t = 0; t < frames; ++t) {
        double s = 0.0;
        for (std::size_t j = 0; j < width; ++j) s += u[t * width + j] * u[t * width + j];
        prefix[t + 1] = prefix[t] + s;
    }
    const MsdPartial d = msd_partial_of(u, frames, n, last_lag, progress, method);
    std::vector<double> c(last_lag + 1, 0.0);
    // Lags of `frames` or more have no origins and stay 0; the bound also keeps the unsigned
    // frames - a from wrapping.
    for (std::size_t a = 0; a <= last_lag && a < frames; ++a) {
        const double displacement = d.sums[0][a] + d.sums[1][a] + d.sums[2][a];
        // For one vector with x = 1, 2, 3 and a = 1, prefix is 0, 1, 5, 14 and the displacement 1
        // + 1 = 2, giving (5 + 13 - 2) / 2 = 8 = 1·2 + 2·3.
        c[a] = (prefix[frames - a] + (prefix[frames] - prefix[a]) - displacement) / 2.0;
    }
    return c;
}

}  // namespace zolt::analysis
