#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zolt/construct/monomer_sequence.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

#include "../error_message.hpp"

using namespace zolt;
using namespace zolt::construct;
using zolt::test::message_of;

namespace {

MonomerSequence styrene_mma() {
    MonomerSequence s;
    s.monomers = {{"S", "*CC(c1ccccc1)*"}, {"M", "*CC(C)(C(=O)OC)*"}, {"B2", "*CC=CC*"}};
    return s;
}

// The keys at each position, as one string.
std::string keys_of(const MonomerSequence& s, const std::vector<std::size_t>& order) {
    std::string out;
    for (const std::size_t m : order) out += s.monomers[m].first + " ";
    return out;
}

}  // namespace

TEST(MonomerSequence, NotationGivesTheMonomerOrder) {
    struct Case {
        SequenceForm form;
        std::string blocks;               // Blocks: the text; Listed: space-separated keys
        std::vector<std::string> cycle;   // Alternating
        std::uint64_t degree;
        std::string expected;
    };
    const Case cases[] = {
        {SequenceForm::Blocks, "S3 M2", {}, 0, "S S S M M "},
        {SequenceForm::Blocks, "  S1\tM1 S2 ", {}, 0, "S M S S "},
        {SequenceForm::Blocks, "M S M", {}, 0, "M S M "},  // no count: one monomer
        {SequenceForm::Listed, "S M M S", {}, 0, "S M M S "},
        {SequenceForm::Alternating, "", {"S", "M"}, 5, "S M S M S "},
        {SequenceForm::Alternating, "", {"S", "M", "M"}, 7, "S M M S M M S "},
        {SequenceForm::Alternating, "", {"M"}, 2, "M M "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        MonomerSequence s = styrene_mma();
        s.form = c.form;
        if (c.form == SequenceForm::Blocks) s.blocks = parse_blocks(c.blocks);
        if (c.form == SequenceForm::Listed) {
            for (const auto& [key, count] : parse_blocks(c.blocks)) s.blocks.emplace_back(key, 1);
        }
        s.cycle = c.cycle;
        check_sequence(s);
        const std::uint64_t degree = s.fixed_degree().value_or(c.degree);
        EXPECT_EQ(keys_of(s, monomer_orders(s, {degree}).front()), c.expected);
    }
    // One order per chain, each from the start of the cycle.
    MonomerSequence alternating = styrene_mma();
    alternating.form = SequenceForm::Alternating;
    alternating.cycle = {"M", "B2"};
    std::string chains;
    for (const auto& order : monomer_orders(alternating, {3, 1, 4})) chains += keys_of(alternating, order) + "| ";
    EXPECT_EQ(chains, "M B2 M | M | M B2 M B2 | ");
    // The trailing digits are the count, so a key ending in a digit needs the listed form.
    EXPECT_EQ(parse_blocks("B23"), (std::vector<std::pair<std::string, std::uint64_t>>{{"B", 23}}));
}

TEST(MonomerSequence, RandomCompositionFollowsTheFractions) {
    // 20,000 independent draws with p = 0.7: the count of S is binomial with mean 14,000 and
    // standard deviation sqrt(20,000 x 0.7 x 0.3) = 64.8; five deviations is +-324.
    MonomerSequence s = styrene_mma();
    s.form = SequenceForm::Random;
    s.fractions = {{"S", 0.7}, {"M", 0.2}, {"B2", 0.1}};
    check_sequence(s);
    util::thread_rng().seed(2024);
    const std::vector<std::size_t> order = monomer_orders(s, {20000}).front();
    ASSERT_EQ(order.size(), 20000u);
    std::vector<int> counts(3, 0);
    for (const std::size_t m : order) ++counts[m];
    EXPECT_NEAR(counts[0], 14000, 324);
    EXPECT_NEAR(counts[1], 4000, 283);  // sd sqrt(20,000 x 0.2 x 0.8) = 56.6
    EXPECT_NEAR(counts[2], 2000, 212);  // sd sqrt(20,000 x 0.1 x 0.9) = 42.4
    // Neighbours are independent: S follows S with probability 0.7 as well.
    int s_pairs = 0, s_first = 0;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        if (order[k] != 0) continue;
        ++s_first;
        s_pairs += order[k + 1] == 0;
    }
    EXPECT_NEAR(static_cast<double>(s_pairs) / s_first, 0.7, 0.02);
    // The same seed repeats the chain.
    util::thread_rng().seed(2024);
    EXPECT_EQ(monomer_orders(s, {20000}).front(), order);
    EXPECT_EQ(composition_text(s, {{0, 0, 1}, {0, 2}}), "S 3 (60.0%), M 1 (20.0%), B2 1 (20.0%)");
    // Fractions name monomers in an order of their own; a fraction of 0 is never drawn.
    s.fractions = {{"B2", 0.0}, {"M", 1.0}, {"S", 0.0}};
    check_sequence(s);
    EXPECT_EQ(monomer_orders(s, {50}).front(), std::vector<std::size_t>(50, 1));
}

TEST(MonomerSequence, FaultsAreRefused) {
    struct Case {
        std::function<void(MonomerSequence&)> change;
        std::string message;
    };
    const Case cases[] = {
        {[](MonomerSequence& s) { s.blocks = {{"X", 2}}; },
         "unknown monomer `X` in the sequence (the monomers are S, M, B2)"},
        {[](MonomerSequence& s) {
             s.form = SequenceForm::Alternating;
             s.cycle = {"S", "Q"};
         },
         "unknown monomer `Q` in alternating (the monomers are S, M, B2)"},
        {[](MonomerSequence& s) {
             s.form = SequenceForm::Random;
             s.fractions = {{"S", 0.7}, {"M", 0.2}};
         },
         "the fractions in random add up to 0.8999999999999999; they must add up to 1"},
        {[](MonomerSequence& s) {
             s.form = SequenceForm::Random;
             s.fractions = {{"S", 1.5}, {"M", -0.5}};
         },
         "the fraction of `S` in random is 1.5; it must lie between 0 and 1"},
        {[](MonomerSequence& s) {
             s.form = SequenceForm::Random;
             s.fractions = {{"S", 0.5}, {"Z", 0.5}};
         },
         "unknown monomer `Z` in random (the monomers are S, M, B2)"},
        {[](MonomerSequence& s) { s.monomers.push_back({"S", "*CC*"}); }, "monomer `S` is given twice"},
        {[](MonomerSequence& s) { s.monomers.push_back({"P E", "*CC*"}); },
         "monomer key `P E` must be a name without spaces (it names the residue)"},
        {[](MonomerSequence& s) { s.monomers.clear(); }, "a copolymer needs at least one monomer"},
        {[](MonomerSequence& s) {
             s.form = SequenceForm::Alternating;
             s.cycle.clear();
         },
         "alternating needs at least one monomer"},
        {[](MonomerSequence& s) { s.blocks.clear(); }, "the sequence is empty"},
        // Counts that each fit 64 bits but whose sum does not (it would wrap to 1).
        {[](MonomerSequence& s) { s.blocks = parse_blocks("S18446744073709551615 M2"); },
         "the counts of `sequence` add up to more than 18446744073709551615 monomers"},
        // A long list of monomers is cut short in the message.
        {[](MonomerSequence& s) {
             for (int k = 0; k < 10; ++k) s.monomers.push_back({"K" + std::to_string(k), "*CC*"});
             s.blocks = {{"X", 1}};
         },
         "unknown monomer `X` in the sequence (the monomers are S, M, B2, K0, K1, K2, K3, K4, K5, K6 and 3 more)"},
    };
    for (const Case& c : cases) {
        MonomerSequence s = styrene_mma();
        s.blocks = {{"S", 2}, {"M", 2}};
        c.change(s);
        EXPECT_EQ(message_of([&] { check_sequence(s); }), c.message);
    }
    EXPECT_EQ(message_of([] { parse_blocks("S0 M2"); }), "sequence block `S0` has a count of 0");
    EXPECT_EQ(message_of([] { parse_blocks("50 M2"); }), "sequence block `50` has no monomer before its count");
    EXPECT_EQ(message_of([] { parse_blocks("  "); }), "the sequence is empty: give blocks such as \"S50 M50\"");
    EXPECT_EQ(message_of([] { parse_blocks("S99999999999999999999999"); }),
              "sequence block `S99999999999999999999999`: number too large to fit in target type");
    // The degree a sequence fixes is refused, never wrapped, for whoever asks before the check.
    MonomerSequence wrapping = styrene_mma();
    wrapping.blocks = parse_blocks("S18446744073709551615 M1");
    EXPECT_EQ(message_of([&] { wrapping.fixed_degree(); }),
              "the counts of `sequence` add up to more than 18446744073709551615 monomers");
    wrapping.blocks = parse_blocks("S18446744073709551614 M1");
    EXPECT_EQ(wrapping.fixed_degree(), std::numeric_limits<std::uint64_t>::max());
}
