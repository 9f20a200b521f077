/*
 * Derives the inverse of a cell matrix from cross products of its columns, and builds systems
 * whose inverse matches their cell from the start.
 */
#include "zolt/model/system.hpp"

#include <Eigen/Geometry>

namespace zolt {

Eigen::Matrix3d invert_cell(const Eigen::Matrix3d& cell) {
    const Eigen::Vector3d a = cell.col(0), b = cell.col(1), c = cell.col(2);
    const Eigen::Vector3d bc = b.cross(c), ca = c.cross(a), ab = a.cross(b);
    // Signed volume: a left-handed cell gives a negative value, which the inverse needs.
    const double det = a.dot(bc);
    Eigen::Matrix3d inv;
    inv.row(0) = bc.transpose() / det;
    inv.row(1) = ca.transpose() / det;
    inv.row(2) = ab.transpose() / det;
    return inv;
}

System System::with_cell(const Eigen::Matrix3d& cell) {
    System s;
    s.cell = cell;
    s.inv_cell = invert_cell(cell);
    return s;
}

}  // namespace zolt
