#pragma once
#include <Eigen/Core>

#include "zolt/model/system.hpp"

namespace zolt {

// Units: masses in amu (atomic_mass_of each atom's element; unknown symbols weigh 0),
// lengths in Å, volumes in Å^3, densities in g/cm^3.

// Sum of the atomic masses, on the process-wide pool.
double get_total_mass(const System& system);

// Mass-weighted mean of the stored positions (no minimum image, no unwrapping), on the
// process-wide pool; (0, 0, 0) when the total mass is not positive.
Eigen::Vector3d get_center_of_mass(const System& system);

// |det cell|.
double get_volume(const System& system);

// Total mass over volume in g/cm^3; 0 when the volume is below 1e-9 Å^3.
double get_density(const System& system);

}  // namespace zolt
