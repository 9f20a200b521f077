#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A LAMMPS text dump read frame by frame and turned into the analyses' arrays.
int fuzz_lammps_dump(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    try {
        const io::LammpsTrajectory trajectory = io::parse_dump_file(file.path());
        io::traj_to_arrays(trajectory);
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
