#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A LAMMPS text dump read whole into the trajectory record the analyses read.
int fuzz_lammps_dump(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    try {
        io::read_lammps_dump(file.path());
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
