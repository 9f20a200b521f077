/*
 * Evaluates a switched 12-6 term and a damped, shifted Coulomb term for a batch of pairs in one
 * loop, giving both energies and one combined force factor. The caller sizes the columns with
 * reserve, writes the inputs, then calls compute, which hands the raw arrays to pair_terms.
 * Special cases do not branch: the loop works out every value and selects afterwards, so
 * infinities may arise midway and are dropped at the end.
 */
#include "zolt/forcefield/pair_batch.hpp"

#include <algorithm>
#include <cmath>

#include "zolt/forcefield/inline_exp.hpp"

namespace zolt::forcefield {
namespace {

// Branch-free forms of max and clamp (plain selections, which the vectoriser accepts).
inline double larger(double a, double b) { return a < b ? b : a; }
inline double bounded(double v, double lo, double hi) {
    const double up = v < lo ? lo : v;
    return up > hi ? hi : up;
}


// The terms of n pairs; separate arrays, so that the loop vectorises. A second copy for
// processors with 256-bit vectors is chosen at load time; it rounds every operation the same way.
__attribute__((target_clones("avx512f", "avx2", "default"))) void pair_terms(std::size_t n, const double* __restrict px, const double* __restrict py, const double* __restrict pz,
                const double* __restrict vx, const double* __restrict vi, const double* __restrict vd, const double* __restrict qq,
                double* __restrict f_out, double* __restrict e_vdw, double* __restrict e_coulomb, double r_on,
                double inv_width, double shift_energy, double shift_force) {
    for (std::size_t h = 0; h < n; ++h) {
        const double r_sq = px[h] * px[h] + py[h] * py[h] + pz[h] * pz[h];
        const double dist = std::sqrt(r_sq);
        // Infinite at zero distance, and later products may then be NaN; apart, false up to a
        // separation of 1e-6, keeps them out of the results.
        const double inv_dist = 1.0 / dist;
        const bool apart = r_sq > 1e-12;

        // Switched 12-6 term; very close pairs are taken as if at 0.1 x.
        const double close = 0.1 * vx[h];
        const double t = larger(dist, close);
        // Below the floor q stays at 10: with x = 3.0 and dist = 0.2, t is 0.3 and q is 3.0 / 0.3.
        const double inv_t = dist < close ? vi[h] : inv_dist;
        const double q = vx[h] * inv_t;
        const double q6 = q * q * q * q * q * q;
        const double q12 = q6 * q6;
        const double e0 = vd[h] * (q12 - 2.0 * q6);
        const double f0 = 12.0 * vd[h] * inv_t * (q12 - q6);
        // At v = 0 the switch leaves the term whole (s = 1, ds = 0); at v = 1 both are 0. Halfway,
        // s = 1 - 1.25 + 0.9375 - 0.1875 = 0.5.
        const double v = larger(t - r_on, 0.0) * inv_width;
        const double v2 = v * v, v3 = v2 * v, v4 = v3 * v, v5 = v4 * v;
        const double s = 1.0 - 10.0 * v3 + 15.0 * v4 - 6.0 * v5;
        const double ds = (60.0 * v3 - 30.0 * v2 - 30.0 * v4) * inv_width;
        // The product rule on e0 * s gives the second part. The limits act on the force alone, not
        // on the energy.
        const double f_vdw = bounded(f0 * s - e0 * ds, -500.0, 10000.0);

        // Damped shifted Coulomb term with the complementary error function of erfcc.
        const double a = kCoulombAlpha * dist;
        const double u = 1.0 / (1.0 + 0.5 * a);
        const double damped =
            u * inline_exp(-a * a - 1.26551223 +
                           u * (1.00002368 +
                                u * (0.37409196 +
                                     u * (0.09678418 +
                                          u * (-0.18628806 +
                                               u * (0.27886807 +
                                                    u * (-1.13520398 +
                                                         u * (1.48851587 + u * (-0.82215223 + u * 0.17087277)))))))));
        const double gauss = inline_exp(-kCoulombAlphaSq * r_sq);
        const double e_c = qq[h] * (damped * inv_dist - shift_energy);
        const double f_c = bounded(
            qq[h] * ((damped * inv_dist + kTwoAlphaOverSqrtPi * gauss) * inv_dist - shift_force), -1000.0, 1000.0);

        // A NaN r_sq also makes apart false, so such a pair yields zeros.
        f_out[h] = apart ? (f_vdw + f_c) * inv_dist : 0.0;
        e_vdw[h] = apart ? e0 * s : 0.0;
        e_coulomb[h] = apart ? e_c : 0.0;
    }
}

}  // namespace

void PairBatch::reserve(std::size_t count) {
    // rx stands for all columns, since they are resized together. Growth may move the arrays, so
    // pointers taken earlier become stale.
    if (rx.size() >= count) return;
    for (auto* column : {&rx, &ry, &rz, &x, &inv_close, &depth, &charge_product, &force_over_r, &vdw, &coulomb}) {
        column->resize(count);
    }
}

void PairBatch::compute(std::size_t count, const VdwSwitch& sw, const CoulombShift& shift) {
    pair_terms(count, rx.data(), ry.data(), rz.data(), x.data(), inv_close.data(), depth.data(), charge_product.data(),
               force_over_r.data(), vdw.data(), coulomb.data(), sw.r_on, sw.inv_width, shift.energy, shift.force);
}

}  // namespace zolt::forcefield
