/*
 * Spreads three uniform draws over a unit quaternion. a² + b² = 1 and each scales a sine-cosine
 * pair, so the length is 1 without normalising; separate statements fix the order of the draws.
 */
#include "zolt/construct/random_rotation.hpp"

#include <cmath>
#include <numbers>

#include "zolt/util/random.hpp"

namespace zolt::construct {

Eigen::Quaterniond random_quaternion() {
    const double u1 = util::uniform01();
    const double u2 = util::uniform01();
    const double u3 = util::uniform01();
    const double two_pi = 2.0 * std::numbers::pi;
    const double a = std::sqrt(1.0 - u1);
    const double b = std::sqrt(u1);
    // Eigen's constructor takes w first.
    return Eigen::Quaterniond(b * std::cos(two_pi * u3), a * std::sin(two_pi * u2), a * std::cos(two_pi * u2),
                              b * std::sin(two_pi * u3));
}

}  // namespace zolt::construct
