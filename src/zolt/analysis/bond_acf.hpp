#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

// What a block of bonds (select_chain_bonds) contributes to the bond orientation
// autocorrelation over all frames: sums per lag of u(t)·u(t+a) and of (u(t)·u(t+a))² over
// origins and bonds, for unit bond vectors u. Blocks of the same frames add.
struct BondAcfPartial {
    std::vector<double> p1_sums, p2_sums;  // per lag
    std::uint64_t bonds = 0;
    std::uint64_t frames = 0;
};

// Bonds first .. last - 1 of the selection (past the end: none). Throws zolt::Error as
// select_chain_bonds does and for a trajectory without frames.
BondAcfPartial bond_acf_partial(const Trajectory& trajectory, const Selection& group, std::size_t max_lag,
                                std::size_t first = 0, std::size_t last = ~std::size_t{0},
                                util::ProgressMeter* progress = nullptr);

// Adds `part` to `total`; a total without bonds takes `part`. Throws zolt::Error when the frames
// or lags differ, and when either does not fit its own shape (as many P2 sums as P1 sums, no
// more lags than frames: check_partial_shape).
void merge_bond_acf(BondAcfPartial& total, const BondAcfPartial& part);

// P1(a) = ⟨u(t)·u(t+a)⟩ and P2(a) = (3 ⟨(u(t)·u(t+a))²⟩ - 1) / 2, time = lag × dt.
struct BondAcfResult {
    std::vector<double> time, p1, p2;
};

// Throws zolt::Error for a partial that does not fit its shape, as merge_bond_acf does.
BondAcfResult finish_bond_acf(const BondAcfPartial& partial, double dt);

BondAcfResult compute_bond_acf(const Trajectory& trajectory, const Selection& group, std::size_t max_lag, double dt,
                               util::ProgressMeter* progress = nullptr);

}  // namespace zolt::analysis
