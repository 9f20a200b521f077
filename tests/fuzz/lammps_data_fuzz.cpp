#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/lammps_data.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A LAMMPS data file read as a trajectory's topology.
int fuzz_lammps_data(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    try {
        io::read_lammps_data_topology(file.path());
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
