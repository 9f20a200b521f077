#pragma once
// A fast, stable 64-bit hash of text (FNV-1a) for naming cache entries and fingerprinting files;
// not for security.
#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::util {

// The hash built up piece by piece: add() the bytes in order, then read `value`.
struct Fnv1a {
    std::uint64_t value = 14695981039346656037ull;  // the 64-bit offset basis
    void add(std::string_view bytes);
};

std::uint64_t fnv1a(std::string_view text);
// fnv1a as 16 lower-case hexadecimal digits.
std::string fnv1a_hex(std::string_view text);

}  // namespace zolt::util
