#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolt::construct {

// Open-addressing map from integer cube coordinates to cube numbers 0, 1, ... in order of first
// insertion. Storage is kept between resets.
class CubeTable {
public:
    using Key = std::array<std::int64_t, 3>;

    // Empties the table and sizes it for up to `max_cubes` cubes.
    void reset(std::size_t max_cubes);
    // The number of the cube, added when new.
    std::size_t insert(const Key& key);
    // The number of the cube, or -1 when absent.
    std::int64_t find(const Key& key) const;
    const Key& key(std::size_t cube) const { return keys_[cube]; }
    std::size_t size() const { return keys_.size(); }

private:
    std::size_t slot_of(const Key& key) const;

    std::vector<Key> keys_;
    std::vector<std::int64_t> slots_;  // cube number per slot, -1 when empty
};

}  // namespace zolt::construct
