#include "fuzz_targets.hpp"
#include "memory_file.hpp"
#include "zolt/io/dcd.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A DCD trajectory read whole into the trajectory record.
int fuzz_dcd(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(as_text(data, size));
    try {
        io::read_dcd(file.path());
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
