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

// Radius of gyration of each molecule of a group, frame by frame.
struct RgResult {
    std::vector<double> time;                // frame index in the source × dt
    std::vector<double> rg;                  // per frame, mean Rg over the molecules (Å)
    std::vector<double> rg2;                 // per frame, mean Rg² over the molecules (Å²)
    std::vector<std::uint64_t> molecules;    // molecule ids, ascending: the columns of per_molecule
    std::vector<double> per_molecule;        // (frames, molecules) Rg (Å)
    bool mass_weighted = false;
};

// The group's atoms are split by AtomInfo::molecule (split_by_molecule), each molecule made
// whole per frame (whole_molecule). Rg² = Σ m |r - r_cm|² / Σ m over the selected atoms, with
// masses when every selected atom's mass is known (member_weights), else equal weights. Frames run in parallel on the process-wide pool. Throws zolt::Error for a
// trajectory without molecules, a group atom in no molecule, an index not smaller than the
// atom count, or arrays whose sizes do not match their shape.
RgResult compute_rg(const Trajectory& trajectory, const Selection& group, double dt,
                         util::ProgressMeter* progress = nullptr);

}  // namespace zolt::analysis
