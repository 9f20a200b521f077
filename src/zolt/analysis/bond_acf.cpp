/*
 * Computes how fast bond directions lose their memory, as first and second Legendre polynomials of
 * the angle a bond turns through in a given lag. bond_acf_partial turns a block of bonds into raw
 * sums per lag, merge_bond_acf adds blocks that cover the same frames, and finish_bond_acf divides
 * by the sample counts. Normalising comes last because sums can be added across blocks and
 * averages cannot. compute_bond_acf runs the first and last steps on the whole selection.
 */
#include "zolt/analysis/bond_acf.hpp"

#include <cmath>

#include "zolt/analysis/bond_vectors.hpp"
#include "zolt/analysis/msd.hpp"
#include "zolt/analysis/partial_shape.hpp"
#include "zolt/analysis/vector_correlation.hpp"
#include "zolt/util/error.hpp"

namespace zolt::analysis {
namespace {

// No more lags than frames, and as many P2 sums as P1 sums.
void check_shape(const BondAcfPartial& p) {
    check_partial_shape("Bond autocorrelation", {{"p1_sums", p.p1_sums.size(), p.frames, "frames", "", true},
                                                 {"p2_sums", p.p2_sums.size(), p.p1_sums.size(), "lags", "p1_sums"}});
}

}  // namespace

BondAcfPartial bond_acf_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                                std::size_t first, std::size_t last, util::ProgressMeter* progress) {
    if (trajectory.n_frames == 0) throw Error("The bond orientation autocorrelation needs at least one frame");
    const ChainBonds bonds = select_chain_bonds(trajectory, group, "bond orientation autocorrelation");
    const std::vector<double> u = bond_vectors(trajectory, bonds, first, last, true);
    // The bond count is recovered from the array size because bond_vectors clips the range: 600
    // values over 10 frames mean 20 bonds, whatever `last` was.
    const std::size_t frames = trajectory.n_frames, n = frames == 0 ? 0 : u.size() / (3 * frames);
    const std::size_t last_lag = last_lag_of(max_lag, frames);
    // (u·v)² = q(u)·q(v) with q = (x², y², z², √2 xy, √2 xz, √2 yz): two triples per bond.
    std::vector<double> q(u.size() * 2);
    for (std::size_t j = 0; j < u.size() / 3; ++j) {
        const double x = u[3 * j], y = u[3 * j + 1], z = u[3 * j + 2];
        // The √2 factors supply the doubled cross terms of the squared dot product. For u = (0.6,
        // 0.8, 0) and v = (0.8, 0.6, 0), u·v = 0.96 and its square is 0.9216; q(u)·q(v) gives
        // 0.2304 + 0.2304 + 0.4608, the same.
        const double values[6] = {x * x, y * y, z * z, M_SQRT2 * x * y, M_SQRT2 * x * z, M_SQRT2 * y * z};
        std::copy_n(values, 6, q.data() + 6 * j);
    }
    BondAcfPartial out;
    out.bonds = n;
    out.frames = frames;
    out.p1_sums = correlation_sums(u, frames, n, last_lag, progress);
    // Six values per bond are passed as two 3-vectors, hence 2n. The dot products of both halves
    // land in the same lag sum and together make up the squared cosine.
    out.p2_sums = correlation_sums(q, frames, 2 * n, last_lag, progress);
    return out;
}

void merge_bond_acf(BondAcfPartial& total, const BondAcfPartial& part) {
    check_shape(part);
    // An empty total takes the part whole, including its frame and lag counts, so a
    // default-constructed partial can start a merge loop.
    if (total.bonds == 0 && total.frames == 0) {
        total = part;
        return;
    }
    check_shape(total);
    if (part.frames != total.frames || part.p1_sums.size() != total.p1_sums.size()) {
        throw Error("Bond autocorrelation parts of different frames or lags cannot be merged");
    }
    for (std::size_t a = 0; a < part.p1_sums.size(); ++a) {
        total.p1_sums[a] += part.p1_sums[a];
        total.p2_sums[a] += part.p2_sums[a];
    }
    // Only bonds add up. The frame count stays, since both sides describe the same frames; a block
    // merged twice would be counted twice.
    total.bonds += part.bonds;
}

BondAcfResult finish_bond_acf(const BondAcfPartial& p, double dt) {
    check_shape(p);
    BondAcfResult out;
    for (std::size_t a = 0; a < p.p1_sums.size(); ++a) {
        // Lag a has frames - a time origins: 100 bonds over 10 frames give 700 samples at lag 3.
        // The shape check keeps lags within the frame count, so this unsigned subtraction cannot
        // wrap.
        const double samples = static_cast<double>(p.bonds) * static_cast<double>(p.frames - a);
        out.time.push_back(static_cast<double>(a) * dt);
        out.p1.push_back(samples > 0 ? p.p1_sums[a] / samples : 0.0);
        // A mean squared cosine of 1 gives 1, the isotropic 1/3 gives 0, and 0 (perpendicular)
        // gives -1/2. Without samples the value is set to 0 to avoid dividing by zero.
        out.p2.push_back(samples > 0 ? (3.0 * p.p2_sums[a] / samples - 1.0) / 2.0 : 0.0);
    }
    return out;
}

BondAcfResult compute_bond_acf(const Trajectory& trajectory, const Selection& group, std::size_t max_lag, double dt,
                               util::ProgressMeter* progress) {
    // The largest size_t as end means all bonds; bond_vectors cuts it to the real count.
    return finish_bond_acf(bond_acf_partial(trajectory, group, max_lag, 0, ~std::size_t{0}, progress), dt);
}

}  // namespace zolt::analysis
