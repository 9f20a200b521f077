/*
 * Unwraps a copy of the system before typing it, then draws both the model and the special pairs
 * from that one typing, so they agree.
 */
#include "zolt/engines/engine_model.hpp"

#include "zolt/forcefield/relaxation.hpp"
#include "zolt/forcefield/uff_model.hpp"
#include "zolt/model/wrap_unwrap.hpp"

namespace zolt::engines {

EngineModel engine_model(const zolt::System& system) {
    EngineModel out;
    out.whole = system;
    unwrap(out.whole);
    forcefield::TypedSystem typed = forcefield::as_uff_system(out.whole);
    out.model = typed.model ? *typed.model : forcefield::uff_model(typed);
    const forcefield::PairClasses& classes = typed.pair_classes();
    for (std::size_t i = 0; i < out.whole.atoms.size(); ++i) {
        for (const auto& partner : classes.partners(i)) {
            // Only the lower-numbered end records a pair, which keeps i < j.
            if (partner.atom > i) out.special_pairs.push_back({i, partner.atom, partner.kind});
        }
    }
    return out;
}

}  // namespace zolt::engines
