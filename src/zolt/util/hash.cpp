/*
 * Folds bytes one at a time into a running 64-bit FNV-1a state, so text added in pieces hashes
 * like the joined text.
 */
#include "zolt/util/hash.hpp"

#include <fmt/format.h>

namespace zolt::util {

void Fnv1a::add(std::string_view bytes) {
    for (unsigned char c : bytes) {
        value ^= c;
        value *= 1099511628211ull;
    }
}

std::uint64_t fnv1a(std::string_view text) {
    Fnv1a h;
    h.add(text);
    return h.value;
}

std::string fnv1a_hex(std::string_view text) { return fmt::format("{:016x}", fnv1a(text)); }

}  // namespace zolt::util
