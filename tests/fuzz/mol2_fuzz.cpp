#include "fuzz_targets.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/io/mol2.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A MOL2 file read as a system, then charged, typed and given its bonded topology, and written.
int fuzz_mol2(const std::uint8_t* data, std::size_t size) {
    try {
        System system = io::parse_mol2_as_system(as_text(data, size));
        charges::assign_partial_charges(system);
        forcefield::TypedSystem ff = forcefield::as_uff_system(system);
        ff.atom_params();
        ff.pair_classes();
        io::write_mol2_full(system, true);
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
