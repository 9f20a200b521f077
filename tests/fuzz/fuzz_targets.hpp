// Fuzzing harnesses: each feeds one input to one reader and everything downstream of it that a
// user's file reaches. A zolt::Error is the expected answer to bad input and ends the run
// quietly; anything else escaping (an internal fault, a crash, a sanitizer report) is a finding.
// The same functions serve libFuzzer (libfuzzer_main.cpp) and the corpus replay of the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zolt::fuzz {

using Harness = int (*)(const std::uint8_t* data, std::size_t size);

int fuzz_mol2(const std::uint8_t* data, std::size_t size);
int fuzz_mol(const std::uint8_t* data, std::size_t size);
int fuzz_lammps_dump(const std::uint8_t* data, std::size_t size);
int fuzz_gro(const std::uint8_t* data, std::size_t size);
int fuzz_smiles(const std::uint8_t* data, std::size_t size);
int fuzz_recipe(const std::uint8_t* data, std::size_t size);
int fuzz_query(const std::uint8_t* data, std::size_t size);
int fuzz_dcd(const std::uint8_t* data, std::size_t size);
int fuzz_xtc(const std::uint8_t* data, std::size_t size);
int fuzz_trr(const std::uint8_t* data, std::size_t size);
int fuzz_lammps_data(const std::uint8_t* data, std::size_t size);
int fuzz_round_trip(const std::uint8_t* data, std::size_t size);
int fuzz_frame_index(const std::uint8_t* data, std::size_t size);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace zolt::fuzz
