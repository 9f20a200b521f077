/*
 * Bins selected atoms by their fractional position along one cell vector and turns the counts or
 * masses into a density. density_partial sums weights per bin over its frames, together with the
 * cell volumes and face spacings; merge_density adds such sums from further frames, and
 * finish_density divides by the frames and the mean bin volume. Binning in fractions lets frames
 * with different cell sizes share the same bins, and lengths in Å enter only at the end through
 * the mean spacing. In symmetric mode the position is the distance from the group's centre, folded
 * over both sides.
 */
#include "zolt/analysis/density_profile.hpp"

#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <fmt/format.h>

#include "zolt/analysis/molecule_groups.hpp"
#include "zolt/analysis/partial_shape.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/parallel_loops.hpp"
#include "zolt/util/progress.hpp"

namespace zolt::analysis {
namespace {

// Grams per cm³ of one amu per Å³.
constexpr double kAmuPerCubicAngstromInGramsPerCm3 = 1.66053906660;

// A sum per bin of the settings.
void check_shape(const DensityPartial& p) {
    check_partial_shape("Density", {{"sums", p.sums.size(), p.settings.bins, "bins", "settings"}});
}

}  // namespace

DensityPartial density_partial(const Trajectory& t, const Selection& group, const DensityProfileSettings& settings,
                               util::ProgressMeter* progress) {
    check_trajectory_shape(t);
    check_selection_bounds(group, t.n_atoms);
    if (settings.axis < 0 || settings.axis > 2) throw Error(fmt::format("The axis must be 0, 1 or 2 (got {})", settings.axis));
    if (settings.bins == 0) throw Error("A density profile needs at least one bin");
    // Weight 1 per atom gives a number density; the mass mode overwrites each entry with a mass in
    // amu.
    std::vector<double> weights(group.size(), 1.0);
    if (settings.mass) {
        for (std::size_t k = 0; k < group.size(); ++k) {
            const AtomInfo& atom = t.atoms.at(group[k]);
            // A topology mass of 0 means "not given"; any other must be a real mass, never silently
            // replaced by the element's.
            if (atom.mass != 0.0 && !(atom.mass > 0.0 && std::isfinite(atom.mass))) {
                throw Error(fmt::format("Atom index {} (type {}) has mass {} in the topology; a mass density needs a "
                                        "positive finite mass for every selected atom",
                                        group[k], atom.type_id, atom.mass));
            }
            weights[k] = atom_mass(atom);
            // Written as a negated comparison so that NaN is rejected along with zero and negative
            // masses.
            if (!(weights[k] > 0.0)) {
                throw Error(fmt::format("Atom index {} (element \"{}\") has no known mass; give a topology or use the "
                                        "number density",
                                        group[k], atom.element));
            }
        }
    }
    DensityPartial out;
    out.settings = settings;
    out.frames = t.n_frames;
    const std::size_t bins = settings.bins;
    const int axis = settings.axis;
    // One row per frame keeps parallel frames from writing to the same bin.
    std::vector<std::vector<double>> frame_sums(t.n_frames, std::vector<double>(bins, 0.0));
    std::vector<double> volumes(t.n_frames), spacings(t.n_frames);
    if (progress) progress->set_total(t.n_frames);
    util::parallel_each(t.n_frames, [&](std::size_t f) {
        const UnitCell cell = frame_cell(t, f);
        // The determinant is negative for a left-handed set of cell vectors, hence the absolute
        // value.
        const double volume = std::abs(cell.matrix.determinant());
        volumes[f] = volume;
        // Volume over the area spanned by the other two vectors is the perpendicular distance
        // between the faces, which in a tilted cell is shorter than the vector itself. For a 20 ×
        // 30 × 40 box and axis 2: 24000 / 600 = 40.
        spacings[f] = volume / cell.matrix.col((axis + 1) % 3).cross(cell.matrix.col((axis + 2) % 3)).norm();
        const double* pos = t.frame_positions(f);
        const Eigen::RowVector3d row = cell.inverse.row(axis);
        std::vector<double> s(group.size());
        for (std::size_t k = 0; k < group.size(); ++k) {
            const double v = row.dot(Eigen::Vector3d(pos[3 * group[k]], pos[3 * group[k] + 1], pos[3 * group[k] + 2]));
            // Wraps into the cell: -0.25 becomes 0.75. A tiny negative value can round to exactly
            // 1, which the bin limit below absorbs.
            s[k] = v - std::floor(v);
        }
        double centre = 0.0;
        if (settings.symmetric) {
            // A plain mean fails across the periodic boundary: atoms at 0.9 and 0.1 would average
            // to 0.5, while their mean direction on the circle gives 0. Each atom counts equally
            // here, also in mass mode.
            double c = 0.0, sn = 0.0;
            for (double v : s) {
                c += std::cos(2 * M_PI * v);
                sn += std::sin(2 * M_PI * v);
            }
            centre = std::atan2(sn, c) / (2 * M_PI);
        }
        for (std::size_t k = 0; k < group.size(); ++k) {
            double x = s[k];
            if (settings.symmetric) {
                const double d = s[k] - centre;
                // Subtracting the nearest integer picks the closest image. With s = 0.9 and centre
                // 0.1, d = 0.8 becomes -0.2 and x = 0.4; an atom equally far on the other side
                // lands in the same bin.
                x = 2.0 * std::abs(d - std::round(d));  // |d| in [0, 1/2] as a fraction of half a cell
            }
            // Must precede the cast, since converting NaN or infinity to an integer is undefined.
            // The atom is left out, but its frame still counts.
            if (!std::isfinite(x)) continue;
            // With 50 bins, x = 0.43 falls in bin 21. The upper limit catches x = 1, which
            // symmetric mode reaches half a cell from the centre.
            const auto bin = std::min(static_cast<std::size_t>(x * static_cast<double>(bins)), bins - 1);
            frame_sums[f][bin] += weights[k];
        }
        if (progress) progress->advance();
    });
    out.sums.assign(bins, 0.0);
    // Summing in frame order after the parallel loop keeps the floating-point result independent
    // of thread scheduling.
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        for (std::size_t b = 0; b < bins; ++b) out.sums[b] += frame_sums[f][b];
        out.volume_sum += volumes[f];
        out.spacing_sum += spacings[f];
    }
    return out;
}

void merge_density(DensityPartial& total, const DensityPartial& part) {
    check_shape(part);
    // A total without frames takes over the part's settings too, so its own are not compared.
    if (total.frames == 0) {
        total = part;
        return;
    }
    check_shape(total);
    const auto& a = total.settings;
    const auto& b = part.settings;
    if (a.axis != b.axis || a.bins != b.bins || a.mass != b.mass || a.symmetric != b.symmetric) {
        throw Error("Density profiles of different axes, bins or weights cannot be merged");
    }
    for (std::size_t k = 0; k < part.sums.size(); ++k) total.sums[k] += part.sums[k];
    // Parts cover different frames of the same group, so frames, volumes and spacings add along
    // with the bins.
    total.frames += part.frames;
    total.volume_sum += part.volume_sum;
    total.spacing_sum += part.spacing_sum;
}

DensityProfile finish_density(const DensityPartial& p) {
    check_shape(p);
    DensityProfile out;
    const std::size_t bins = p.sums.size();
    const double frames = static_cast<double>(p.frames);
    const double spacing = p.frames > 0 ? p.spacing_sum / frames : 0.0;
    // This also holds in symmetric mode, where a bin is two slabs, one on each side of the centre.
    // With a spacing of 40 and 10 bins, each slab is 2 thick, together 4, the same as 40 / 10.
    const double bin_volume = p.frames > 0 ? p.volume_sum / frames / static_cast<double>(bins) : 0.0;
    const double span = p.settings.symmetric ? spacing / 2.0 : spacing;
    const double unit = p.settings.mass ? kAmuPerCubicAngstromInGramsPerCm3 : 1.0;
    for (std::size_t b = 0; b < bins; ++b) {
        // Reports the bin's middle: 4 bins over a span of 20 give 2.5, 7.5, 12.5 and 17.5. In
        // symmetric mode these are distances from the centre.
        out.position.push_back((static_cast<double>(b) + 0.5) / static_cast<double>(bins) * span);
        // A bin sum of 600 over 3 frames with a bin volume of 100 Å³ gives 2 per Å³. Without
        // frames, or with a zero volume, the density is 0.
        out.density.push_back(bin_volume > 0.0 ? p.sums[b] / (frames * bin_volume) * unit : 0.0);
    }
    return out;
}

DensityProfile compute_density_profile(const Trajectory& trajectory, const Selection& group,
                                       const DensityProfileSettings& settings, util::ProgressMeter* progress) {
    return finish_density(density_partial(trajectory, group, settings, progress));
}

}  // namespace zolt::analysis
