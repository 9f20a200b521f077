#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/gromacs_binary.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A XTC trajectory read whole into the trajectory record.
int fuzz_xtc(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    try {
        io::read_xtc(file.path());
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
