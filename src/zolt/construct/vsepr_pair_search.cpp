#include "zolt/construct/vsepr_pair_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zolt::construct {
namespace {

// Cube coordinate along one axis; distances beyond ~1e15 Å share the last cube, which only adds
// candidates that the distance test then rejects.
std::int64_t cube_coordinate(double value, double lower) {
    const double c = std::floor((value - lower) / kCloseCutoff);
    return c < 1e15 ? static_cast<std::int64_t>(c) : static_cast<std::int64_t>(1e15);
}

bool finite(const Eigen::Vector3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

}  // namespace

const std::vector<AtomPair>& ClosePairFinder::find(const Positions& positions, PairSearch search) {
    pairs_.clear();
    const bool grid = search == PairSearch::Grid ||
                      (search == PairSearch::Automatic && positions.size() >= kGridMinAtoms);
    if (grid) find_with_grid(positions);
    else find_all_pairs(positions);
    return pairs_;
}

void ClosePairFinder::test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b) {
    const double d2 = (positions[a] - positions[b]).squaredNorm();
    if (d2 > kCloseMinSquared && d2 < kCloseCutoff * kCloseCutoff) pairs_.push_back({a, b});
}

void ClosePairFinder::find_all_pairs(const Positions& positions) {
    for (std::uint64_t a = 0; a < positions.size(); ++a) {
        for (std::uint64_t b = a + 1; b < positions.size(); ++b) test_pair(positions, a, b);
    }
}

std::size_t ClosePairFinder::slot_of(const CubeKey& key) const {
    // A multiplicative mix of the three coordinates; the table size is a power of two.
    std::uint64_t h = static_cast<std::uint64_t>(key[0]) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(key[1]) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= static_cast<std::uint64_t>(key[2]) * 0x165667B19E3779F9ull + (h >> 32);
    h ^= h >> 31;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
}

std::int64_t ClosePairFinder::lookup_cube(const CubeKey& key) const {
    for (std::size_t s = slot_of(key);; s = (s + 1) & (slots_.size() - 1)) {
        const std::int64_t c = slots_[s];
        if (c < 0) return -1;
        if (cube_keys_[static_cast<std::size_t>(c)] == key) return c;
    }
}

std::size_t ClosePairFinder::insert_cube(const CubeKey& key) {
    for (std::size_t s = slot_of(key);; s = (s + 1) & (slots_.size() - 1)) {
        const std::int64_t c = slots_[s];
        if (c < 0) {
            slots_[s] = static_cast<std::int64_t>(cube_keys_.size());
            cube_keys_.push_back(key);
            return cube_keys_.size() - 1;
        }
        if (cube_keys_[static_cast<std::size_t>(c)] == key) return static_cast<std::size_t>(c);
    }
}

void ClosePairFinder::find_with_grid(const Positions& positions) {
    const std::size_t n = positions.size();
    Eigen::Vector3d lower = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    for (const auto& p : positions) {
        if (finite(p)) lower = lower.cwiseMin(p);
    }

    // At most one cube per atom; a table at least twice that size keeps probe runs short.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * n, 16)), -1);
    cube_keys_.clear();
    atom_cube_.assign(n, -1);
    for (std::size_t k = 0; k < n; ++k) {
        const auto& p = positions[k];
        if (!finite(p)) continue;
        const CubeKey key{cube_coordinate(p.x(), lower.x()), cube_coordinate(p.y(), lower.y()),
                          cube_coordinate(p.z(), lower.z())};
        atom_cube_[k] = static_cast<std::int64_t>(insert_cube(key));
    }

    // Counting sort of the atoms by cube; each cube lists its atoms in ascending order.
    cube_start_.assign(cube_keys_.size() + 1, 0);
    for (std::int64_t c : atom_cube_) {
        if (c >= 0) ++cube_start_[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 0; c < cube_keys_.size(); ++c) cube_start_[c + 1] += cube_start_[c];
    members_.resize(cube_start_.back());
    std::vector<std::size_t>& fill = fill_;
    fill.assign(cube_start_.begin(), cube_start_.end() - 1);
    for (std::size_t k = 0; k < n; ++k) {
        if (atom_cube_[k] >= 0) members_[fill[static_cast<std::size_t>(atom_cube_[k])]++] = k;
    }

    for (std::size_t c = 0; c < cube_keys_.size(); ++c) {
        const CubeKey& key = cube_keys_[c];
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const std::int64_t other = lookup_cube({key[0] + dx, key[1] + dy, key[2] + dz});
                    if (other < 0) continue;
                    const auto o = static_cast<std::size_t>(other);
                    for (std::size_t ia = cube_start_[c]; ia < cube_start_[c + 1]; ++ia) {
                        const std::uint64_t a = members_[ia];
                        for (std::size_t ib = cube_start_[o]; ib < cube_start_[o + 1]; ++ib) {
                            const std::uint64_t b = members_[ib];
                            if (a < b) test_pair(positions, a, b);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace zolt::construct
