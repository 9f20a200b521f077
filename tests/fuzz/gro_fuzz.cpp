#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A GROMACS .gro trajectory opened and read to its end.
int fuzz_gro(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    try {
        io::GromacsTrajectory trajectory = io::GromacsTrajectory::open(file.path());
        while (trajectory.next()) {
        }
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
