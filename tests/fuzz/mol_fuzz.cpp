#include "fuzz_targets.hpp"
#include "zolt/charges/partial_charges.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/io/mol.hpp"
#include "zolt/util/error.hpp"

namespace zolt::fuzz {

// A MOL (V2000) record read as a template, charged, typed, and written back.
int fuzz_mol(const std::uint8_t* data, std::size_t size) {
    try {
        MoleculeTemplate molecule = io::parse_mol(as_text(data, size));
        charges::assign_partial_charges(molecule);
        forcefield::TypedSystem ff = forcefield::as_uff_system(molecule);
        ff.pair_classes();
        io::write_mol(molecule, "fuzz");
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace zolt::fuzz
