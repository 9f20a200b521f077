/*
 * Numbers integer cube coordinates by linear probing over an array of slots that point into the
 * key list. A hash collision only lengthens a probe, because the stored key itself is compared.
 * reset must run before insert or find, since slot_of masks with the slot count minus one.
 */
#include "zolt/construct/vsepr_cube_table.hpp"

#include <algorithm>
#include <bit>

namespace zolt::construct {
namespace {

bool same(const CubeTable::Key& a, const CubeTable::Key& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

void CubeTable::reset(std::size_t max_cubes) {
    keys_.clear();
    // At least twice as many slots as cubes keeps probe runs short; the size is a power of two.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * max_cubes, 16)), -1);
}

std::size_t CubeTable::slot_of(const Key& key) const {
    std::uint64_t h = static_cast<std::uint64_t>(key[0]) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(key[1]) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(key[2]) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
}

std::size_t CubeTable::insert(const Key& key) {
    // Both probe loops stop at a matching key or an empty slot, so some slot must stay empty:
    // reset(100) makes 256 slots, and nothing enlarges them afterwards.
    for (std::size_t s = slot_of(key);; s = (s + 1) & (slots_.size() - 1)) {
        const std::int64_t c = slots_[s];
        if (c < 0) {
            slots_[s] = static_cast<std::int64_t>(keys_.size());
            keys_.push_back(key);
            return keys_.size() - 1;
        }
        if (same(keys_[static_cast<std::size_t>(c)], key)) return static_cast<std::size_t>(c);
    }
}

std::int64_t CubeTable::find(const Key& key) const {
    for (std::size_t s = slot_of(key);; s = (s + 1) & (slots_.size() - 1)) {
        const std::int64_t c = slots_[s];
        if (c < 0 || same(keys_[static_cast<std::size_t>(c)], key)) return c;
    }
}

}  // namespace zolt::construct
