/*
 * Unpacks a compressed coordinate block into integer triples, group by group, from one forward bit
 * stream. Each group holds a full-width atom, a flag with an optional new run length, and the
 * offsets of the atoms in the run. Run length and offset width carry over to the next group, so
 * groups cannot be decoded out of order. Each field's width must be computed exactly, since one
 * wrong bit shifts all that follows.
 */
#include "zolt/io/xtc_coordinates.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::io {
namespace {

// The sizes a run's offsets may take; a run's bit width moves along this table.
constexpr std::int32_t kMagicInts[] = {
    0,        0,        0,        0,        0,        0,        0,        0,        0,        8,        10,
    12,       16,       20,       25,       32,       40,       50,       64,       80,       101,      128,
    161,      203,      256,      322,      406,      512,      645,      812,      1024,     1290,     1625,
    2048,     2580,     3250,     4096,     5060,     6501,     8192,     10321,    13003,    16384,    20642,
    26007,    32768,    41285,    52015,    65536,    82570,    104031,   131072,   165140,   208063,   262144,
    330280,   416127,   524287,   660561,   832255,   1048576,  1321122,  1664510,  2097152,  2642245,  3329021,
    4194304,  5284491,  6658042,  8388607,  10568983, 13316085, 16777216};
constexpr int kFirstIndex = 9;
constexpr int kLastIndex = static_cast<int>(std::size(kMagicInts)) - 1;

// Bits needed for values 0 .. size - 1 of one integer.
int bits_of_int(std::uint64_t size) {
    // Counts the binary digits of size itself: 7 gives 3 bits and 8 gives 4. The position of all
    // later fields depends on this exact count.
    int bits = 0;
    std::uint64_t num = 1;
    while (size >= num && bits < 32) {
        ++bits;
        num <<= 1;
    }
    return bits;
}

// Bits needed for three integers packed as one mixed-radix number of radices `sizes`.
int bits_of_ints(const std::uint32_t sizes[3]) {
    // The product of the sizes, lowest byte first, since three 24-bit sizes can exceed 64 bits.
    // Sizes 10, 10, 10 give 1000, bytes 232 and 3: two bits for the 3 plus eight for the lower
    // byte make 10.
    unsigned bytes[32] = {1};
    int n_bytes = 1;
    for (int i = 0; i < 3; ++i) {
        std::uint64_t carry = 0;
        int k = 0;
        for (; k < n_bytes; ++k) {
            carry += static_cast<std::uint64_t>(bytes[k]) * sizes[i];
            bytes[k] = static_cast<unsigned>(carry & 0xff);
            carry >>= 8;
        }
        while (carry != 0) {
            bytes[k++] = static_cast<unsigned>(carry & 0xff);
            carry >>= 8;
        }
        n_bytes = k;
    }
    int bits = 0;
    unsigned num = 1;
    --n_bytes;
    while (bytes[n_bytes] >= num) {
        ++bits;
        num *= 2;
    }
    return bits + n_bytes * 8;
}

// Reads a byte buffer front to back as one bit stream; a byte is fetched only when its bits are
// needed.
class BitReader {
public:
    BitReader(const unsigned char* bytes, std::size_t n) : bytes_(bytes), n_(n) {}

    // The next `bits` bits (at most 32), most significant first.
    std::uint32_t bits(int bits) {
        const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        std::uint64_t num = 0;
        while (bits >= 8) {
            last_byte_ = (last_byte_ << 8) | next_byte();
            // One byte goes in and eight bits come out, so last_bits_ is unchanged. Bits consumed
            // earlier may still sit above these and are cut off by the final mask.
            num |= (last_byte_ >> last_bits_) << (bits - 8);
            bits -= 8;
        }
        if (bits > 0) {
            if (last_bits_ < bits) {
                last_bits_ += 8;
                last_byte_ = (last_byte_ << 8) | next_byte();
            }
            // From byte 0xA5, a read of 3 bits gives 5 and leaves last_bits_ at 5; a further read
            // of 5 bits gives 5 and fetches nothing.
            last_bits_ -= bits;
            num |= (last_byte_ >> last_bits_) & ((std::uint64_t{1} << bits) - 1);
        }
        last_byte_ &= 0xffff;  // only the bits not yet consumed matter
        return static_cast<std::uint32_t>(num & mask);
    }

    // Three integers packed in `bits` bits as one mixed-radix number of radices `sizes`.
    void ints(int bits, const std::uint32_t sizes[3], std::int32_t out[3]) {
        unsigned bytes[32] = {};
        int n_bytes = 0;
        while (bits > 8) {
            bytes[n_bytes++] = this->bits(8);
            bits -= 8;
        }
        if (bits > 0) bytes[n_bytes++] = this->bits(bits);
        // Divides the packed number by the last size, then by the middle one; the remainders are
        // out[2] and out[1], and what is left is out[0]. With sizes 10, 10, 10 the number 123
        // gives 1, 2, 3.
        for (int i = 2; i > 0; --i) {
            std::uint64_t num = 0;
            for (int j = n_bytes - 1; j >= 0; --j) {
                num = (num << 8) | bytes[j];
                const std::uint64_t p = num / sizes[i];
                bytes[j] = static_cast<unsigned>(p);
                num -= p * sizes[i];
            }
            out[i] = static_cast<std::int32_t>(num);
        }
        out[0] = static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24));
    }

    // Bytes begun so far.
    std::size_t consumed() const { return at_; }

private:
    std::uint64_t next_byte() {
        if (at_ >= n_) throw Error("the compressed coordinates end before their last atom (corrupt frame)");
        return bytes_[at_++];
    }

    const unsigned char* bytes_;
    std::size_t n_;
    std::size_t at_ = 0;
    // Bits of last_byte_ not yet consumed, 0 to 7 between calls.
    int last_bits_ = 0;
    std::uint64_t last_byte_ = 0;
};

}  // namespace

void decode_xtc_coordinates(const XtcBlock& block, std::size_t n_atoms, std::vector<std::int32_t>& out) {
    out.assign(3 * n_atoms, 0);
    std::uint32_t size_int[3];
    int bits_int[3] = {0, 0, 0};
    bool large = false;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t span = std::int64_t{block.maxint[k]} - block.minint[k] + 1;
        if (span <= 0 || span > 0xffffffffLL) throw Error("the coordinate range of the compressed block is invalid (corrupt frame)");
        size_int[k] = static_cast<std::uint32_t>(span);
        // A span above 24 bits on one axis makes all three axes be read separately.
        large = large || span > 0xffffff;
    }
    int bitsize = 0;
    if (large) {
        for (int k = 0; k < 3; ++k) bits_int[k] = bits_of_int(size_int[k]);
    } else {
        bitsize = bits_of_ints(size_int);
    }
    int smallidx = block.smallidx;
    if (smallidx < kFirstIndex || smallidx > kLastIndex) {
        throw Error(fmt::format("the compressed block's size index {} is outside {}..{} (corrupt frame)", smallidx,
                                kFirstIndex, kLastIndex));
    }
    std::int32_t smaller = kMagicInts[std::max(kFirstIndex, smallidx - 1)] / 2;
    // Offsets are stored unsigned and shifted down by half the size: with size 8, stored 0..7
    // means -4..3.
    std::int32_t smallnum = kMagicInts[smallidx] / 2;
    std::uint32_t size_small[3];
    std::fill_n(size_small, 3, static_cast<std::uint32_t>(kMagicInts[smallidx]));

    BitReader in(block.bytes, block.n_bytes);
    std::size_t written = 0;
    const auto emit = [&](const std::int32_t c[3]) {
        if (written >= n_atoms) throw Error("the compressed block holds more atoms than the frame (corrupt frame)");
        std::copy_n(c, 3, out.data() + 3 * written++);
    };
    // Coordinates are summed in 64 bits and must fall in [minint, maxint], where the writer
    // found every coordinate of the frame; a corrupt block can point anywhere.
    const auto in_range = [&](std::int64_t value, int k) {
        if (value < block.minint[k] || value > block.maxint[k]) {
            throw Error(fmt::format("a decoded coordinate {} lies outside the block's range {}..{} (corrupt frame)", value,
                                    block.minint[k], block.maxint[k]));
        }
        return static_cast<std::int32_t>(value);
    };
    // Lives outside the loop because a group whose flag bit is 0 reuses the previous run length.
    std::int32_t run = 0;
    std::int32_t this_coord[3], prev_coord[3];
    while (written < n_atoms) {
        if (large) {
            for (int k = 0; k < 3; ++k) this_coord[k] = in_range(std::int64_t{in.bits(bits_int[k])} + block.minint[k], k);
        } else {
            in.ints(bitsize, size_int, this_coord);
            for (int k = 0; k < 3; ++k) this_coord[k] = in_range(std::int64_t{this_coord[k]} + block.minint[k], k);
        }
        std::copy_n(this_coord, 3, prev_coord);
        int is_smaller = 0;
        if (in.bits(1) == 1) {
            // Five bits hold both the number of offset coordinates and the width change: 14 gives
            // 12 coordinates, so 4 atoms, and a remainder of 2, which becomes +1.
            run = static_cast<std::int32_t>(in.bits(5));
            is_smaller = run % 3;
            run -= is_smaller;
            --is_smaller;
        }
        if (run > 0) {
            std::int32_t next[3];
            for (std::int32_t k = 0; k < run; k += 3) {
                // smallidx is both table index and bit width: entry 9 is 8, and 8 * 8 * 8
                // combinations fill exactly 9 bits.
                in.ints(smallidx, size_small, next);
                for (int c = 0; c < 3; ++c) next[c] = in_range(std::int64_t{next[c]} + prev_coord[c] - smallnum, c);
                if (k == 0) {
                    // The first two atoms of a run are stored swapped.
                    std::swap_ranges(next, next + 3, prev_coord);
                    // After the swap prev_coord holds the atom written first, so the third atom's
                    // offset counts from that one, not from the full-width atom.
                    emit(prev_coord);
                } else {
                    std::copy_n(next, 3, prev_coord);
                }
                emit(next);
            }
        } else {
            emit(this_coord);
        }
        // The change takes effect from the next group; the range check must come before the table
        // lookups below.
        smallidx += is_smaller;
        if (smallidx < kFirstIndex || smallidx > kLastIndex) throw Error("the compressed block's run sizes leave the size table (corrupt frame)");
        // smallnum stays half the current entry and smaller half the one below: going from index
        // 12 to 11 takes smallnum from 8 to 6 and smaller from 6 to 5.
        if (is_smaller < 0) {
            smallnum = smaller;
            smaller = smallidx > kFirstIndex ? kMagicInts[smallidx - 1] / 2 : 0;
        } else if (is_smaller > 0) {
            smaller = smallnum;
            smallnum = kMagicInts[smallidx] / 2;
        }
        std::fill_n(size_small, 3, static_cast<std::uint32_t>(kMagicInts[smallidx]));
    }
    // The writer counts every byte it began; a stream read out of step ends elsewhere.
    if (in.consumed() != block.n_bytes) {
        throw Error(fmt::format("the compressed coordinates use {} of their {} bytes (corrupt frame)", in.consumed(),
                                block.n_bytes));
    }
}

}  // namespace zolt::io
