/*
 * Checks how CellFrame::of turns a cell into an upper triangular matrix plus the transform that
 * carries positions along, and how wrap_in_frame folds a position into that frame and counts the
 * lattice vectors taken off. Cells hold their lattice vectors as columns. cell_parameters is
 * tested on its own, from a raw matrix.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include "zolt/model/cell_frame.hpp"
#include "zolt/util/error.hpp"

namespace zolt {
namespace {

Eigen::Matrix3d sheared_cell() {
    Eigen::Matrix3d h;
    h.col(0) = Eigen::Vector3d(20.0, 0.0, 0.0);
    h.col(1) = Eigen::Vector3d(4.0, 18.0, 0.0);
    h.col(2) = Eigen::Vector3d(-3.0, 5.0, 22.0);
    return h;
}

TEST(CellFrame, UpperTriangularCellIsKept) {
    const CellFrame f = CellFrame::of(sheared_cell());
    EXPECT_TRUE(f.matrix.isApprox(sheared_cell(), 1e-14));
    EXPECT_TRUE(f.transform.isApprox(Eigen::Matrix3d::Identity(), 1e-14));
    EXPECT_FALSE(f.orthogonal());
    EXPECT_TRUE(CellFrame::of(Eigen::Vector3d(10, 11, 12).asDiagonal()).orthogonal());
}

TEST(CellFrame, RotatedCellGivesTheSameFrameAndPositions) {
    const Eigen::Matrix3d rotation =
        Eigen::AngleAxisd(0.7, Eigen::Vector3d(1.0, -2.0, 0.5).normalized()).toRotationMatrix();
    const CellFrame reference = CellFrame::of(sheared_cell());
    const CellFrame turned = CellFrame::of(rotation * sheared_cell());
    // A rotation keeps the lengths and angles of the lattice vectors, so both cells share one
    // frame, and the transform of the turned cell has to undo the rotation.
    EXPECT_TRUE(turned.matrix.isApprox(reference.matrix, 1e-12));
    const Eigen::Vector3d p(3.0, -7.0, 30.0);
    EXPECT_TRUE((turned.transform * (rotation * p)).isApprox(reference.transform * p, 1e-12));
    EXPECT_GT(turned.lz(), 0.0);
}

TEST(CellFrame, WrapsWithImageFlags) {
    const CellFrame f = CellFrame::of(Eigen::Vector3d(10, 10, 10).asDiagonal());
    const WrappedPosition w = wrap_in_frame(f, Eigen::Vector3d(-1.0, 12.0, 5.0));
    EXPECT_TRUE(w.position.isApprox(Eigen::Vector3d(9.0, 2.0, 5.0), 1e-14));
    EXPECT_EQ(w.image, (std::array<std::int64_t, 3>{-1, 1, 0}));
    // In a sheared cell the wrapped position plus the image's lattice vector is the original.
    const CellFrame s = CellFrame::of(sheared_cell());
    // The image here is (-2, 2, -1): taking off -40 + 8 + 3 = -29 in x, 36 - 5 = 31 in y and -22
    // in z leaves (16, 9, 13).
    const Eigen::Vector3d p(-13.0, 40.0, -9.0);
    const WrappedPosition ws = wrap_in_frame(s, p);
    const Eigen::Vector3d image(static_cast<double>(ws.image[0]), static_cast<double>(ws.image[1]),
                                static_cast<double>(ws.image[2]));
    EXPECT_TRUE((ws.position + s.matrix * image).isApprox(p, 1e-12));
    const Eigen::Vector3d fractional = s.matrix.inverse() * ws.position;
    EXPECT_TRUE((fractional.array() >= 0.0).all() && (fractional.array() < 1.0).all());
}

TEST(CellFrame, RefusesCellsThatCannotBeWritten) {
    EXPECT_THROW(CellFrame::of(Eigen::Vector3d(10, 10, -10).asDiagonal()), Error);  // left-handed
    EXPECT_THROW(CellFrame::of(Eigen::Matrix3d::Zero()), Error);
}

TEST(CellFrame, CellParametersOfATriclinicCell) {
    Eigen::Matrix3d h;
    h.col(0) = Eigen::Vector3d(10, 0, 0);
    h.col(1) = Eigen::Vector3d(0, 10, 0);
    h.col(2) = Eigen::Vector3d(0, 10, 10);  // 45 degrees from b, 90 from a
    // The length of c is the root of 100 + 100. Alpha lies between b and c, with cosine 100 / (10
    // * 14.142) = 0.7071, which is 45 degrees.
    const CellParameters p = cell_parameters(h);
    EXPECT_DOUBLE_EQ(p.c, std::sqrt(200.0));
    EXPECT_NEAR(p.alpha, 45.0, 1e-12);
    EXPECT_NEAR(p.beta, 90.0, 1e-12);
    EXPECT_NEAR(p.gamma, 90.0, 1e-12);
}

}  // namespace
}  // namespace zolt
