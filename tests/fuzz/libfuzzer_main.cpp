// The libFuzzer entry point of one harness, chosen at compile time by ZOLT_FUZZ_HARNESS.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zolt::fuzz::ZOLT_FUZZ_HARNESS(data, size);
}
