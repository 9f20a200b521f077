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

// Where a density profile bins its atoms and what it weighs.
struct DensityProfileSettings {
    int axis = 2;            // 0, 1, 2: along the cell vector a, b or c (x, y, z in a box)
    std::size_t bins = 100;
    bool mass = false;       // mass density (g/cm³) instead of number density (atoms/Å³)
    // Fold about the selection's centre along the axis each frame (the circular mean of its
    // fractional coordinates), binning the distance |d| from it over half a cell: the profile
    // of a slab, centred and averaged over its two sides.
    bool symmetric = false;
};

// What a block of frames contributes: per bin the summed weights (1 or the atom mass),
// with the frames, cell volumes and plane spacings along the axis. Blocks add.
struct DensityPartial {
    DensityProfileSettings settings;
    std::vector<double> sums;
    std::uint64_t frames = 0;
    double volume_sum = 0.0;   // Σ |det cell| (Å³)
    double spacing_sum = 0.0;  // Σ distance between the cell faces across the axis (Å)
};

// Atoms are binned by their fractional coordinate along the axis (wrapped into [0, 1)), which
// follows tilted cells. Throws zolt::Error for an axis outside 0..2, no bins, an index not
// smaller than the atom count, or a mass density of atoms whose mass is unknown (no element
// and no topology) or whose topology mass is negative or not finite (naming atom, type and mass).
DensityPartial density_partial(const Trajectory& trajectory, const Selection& group,
                               const DensityProfileSettings& settings, util::ProgressMeter* progress = nullptr);

// Adds `part` to `total`; a total without frames takes `part`. Throws zolt::Error when the
// settings differ, and when either holds another number of sums than its settings' bins
// (check_partial_shape).
void merge_density(DensityPartial& total, const DensityPartial& part);

// position: bin centres in Å along the axis from the cell's origin face (from the centre when
// symmetric), for the mean plane spacing; density: weights per bin / (frames × bin volume),
// the bin volume being V / bins (for symmetric profiles both sides together, also V / bins).
struct DensityProfile {
    std::vector<double> position;
    std::vector<double> density;
};

// Throws zolt::Error for a partial that does not fit its shape, as merge_density does.
DensityProfile finish_density(const DensityPartial& partial);

DensityProfile compute_density_profile(const Trajectory& trajectory, const Selection& group,
                                       const DensityProfileSettings& settings, util::ProgressMeter* progress = nullptr);

}  // namespace zolt::analysis
