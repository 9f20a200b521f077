/*
 * Turns a written order of monomers into lists of monomer indices, one list per chain.
 * parse_blocks splits text into keys and counts, check_sequence decides whether a filled-in
 * MonomerSequence can be used, and monomer_orders expands it to one index per position, which
 * composition_text then counts over all chains. The check and the expansion each build a KeyIndex
 * to turn keys into indices. The check has to come first: the expansion looks keys up and divides
 * by the cycle length without testing either.
 */
#include "zolt/construct/monomer_sequence.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

// Leaves room for decimals that were cut short: three fractions of 0.3333333 miss 1 by about 1e-7
// and pass, three of 0.33 miss it by 0.01 and are refused.
constexpr double kFractionTolerance = 1e-6;
// Keys listed in full in a message about an unknown key; longer lists end with a count.
constexpr std::size_t kKeysShown = 10;

// std::isspace is undefined for negative values other than EOF, which a plain char can hold where
// char is signed; the cast keeps such bytes in range.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// With 12 monomers the text holds the first ten keys and ends in " and 2 more".
std::string known_keys(const MonomerSequence& s) {
    std::string out;
    for (std::size_t i = 0; i < std::min(s.monomers.size(), kKeysShown); ++i) {
        out += (i == 0 ? "" : ", ") + s.monomers[i].first;
    }
    if (s.monomers.size() > kKeysShown) out += fmt::format(" and {} more", s.monomers.size() - kKeysShown);
    return out;
}

// Each key's index among the monomers, built once so that every lookup costs the same however
// many monomers there are. The first of a repeated key wins, as check_sequence reports.
class KeyIndex {
public:
    // Stores views of the keys and a reference to the sequence instead of copies, so the sequence
    // must outlive the index and its keys must not change meanwhile.
    explicit KeyIndex(const MonomerSequence& s) : sequence_(s) {
        index_.reserve(s.monomers.size());
        for (std::size_t i = 0; i < s.monomers.size(); ++i) index_.try_emplace(s.monomers[i].first, i);
    }
    std::optional<std::size_t> find(std::string_view key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    // The index of a key of the order, which check_sequence has found among the monomers.
    std::size_t at(std::string_view key) const { return index_.at(key); }
    void check(const std::string& key, std::string_view where) const {
        if (!find(key)) {
            throw Error(fmt::format("unknown monomer `{}` in {} (the monomers are {})", key, where, known_keys(sequence_)));
        }
    }

private:
    const MonomerSequence& sequence_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace

std::optional<std::uint64_t> MonomerSequence::fixed_degree() const {
    if (form != SequenceForm::Blocks && form != SequenceForm::Listed) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& [key, count] : blocks) {
        // Compares with the room left before adding, since an unsigned sum would wrap round
        // unnoticed: with the total at the maximum less 1, a count of 2 exceeds the room of 1 and
        // throws.
        if (count > std::numeric_limits<std::uint64_t>::max() - total) {
            throw Error(fmt::format("the counts of `sequence` add up to more than {} monomers",
                                    std::numeric_limits<std::uint64_t>::max()));
        }
        total += count;
    }
    return total;
}

std::vector<std::pair<std::string, std::uint64_t>> parse_blocks(std::string_view text) {
    std::vector<std::pair<std::string, std::uint64_t>> blocks;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        // Only whitespace followed the last run, so there is no further block.
        if (start == i) break;
        const std::string_view run = text.substr(start, i - start);
        // Walks back from the end, so that only trailing digits make the count: `A2B10` is 10 of
        // `A2B`. A key that itself ends in digits cannot be told from its count: `C6` is six of
        // `C`.
        std::size_t digits = run.size();
        while (digits > 0 && is_digit(run[digits - 1])) --digits;
        if (digits == 0) throw Error(fmt::format("sequence block `{}` has no monomer before its count", run));
        std::uint64_t count = 1;
        if (digits < run.size()) {
            try {
                // The parser is given the digits alone, so its error is thrown again with the
                // whole run named.
                count = util::parse_u64(run.substr(digits));
            } catch (const Error& e) {
                throw Error(fmt::format("sequence block `{}`: {}", run, e.what()));
            }
            if (count == 0) throw Error(fmt::format("sequence block `{}` has a count of 0", run));
        }
        blocks.emplace_back(std::string(run.substr(0, digits)), count);
    }
    if (blocks.empty()) throw Error("the sequence is empty: give blocks such as \"S50 M50\"");
    return blocks;
}

void check_sequence(const MonomerSequence& s) {
    if (s.monomers.empty()) throw Error("a copolymer needs at least one monomer");
    const KeyIndex index(s);
    for (std::size_t i = 0; i < s.monomers.size(); ++i) {
        const std::string& key = s.monomers[i].first;
        if (key.empty() || std::any_of(key.begin(), key.end(), is_space)) {
            throw Error(fmt::format("monomer key `{}` must be a name without spaces (it names the residue)", key));
        }
        // The index keeps the first position of a key, so a second `S` at position 2 finds 0 and
        // is refused.
        if (index.find(key) != i) throw Error(fmt::format("monomer `{}` is given twice", key));
    }
    switch (s.form) {
        case SequenceForm::Blocks:
        case SequenceForm::Listed:
            if (s.blocks.empty()) throw Error("the sequence is empty");
            for (const auto& [key, count] : s.blocks) {
                index.check(key, "the sequence");
                if (count == 0) throw Error(fmt::format("sequence block `{}` has a count of 0", key));
            }
            s.fixed_degree();  // refuses counts whose sum overflows
            break;
        case SequenceForm::Alternating:
            if (s.cycle.empty()) throw Error("alternating needs at least one monomer");
            for (const std::string& key : s.cycle) index.check(key, "alternating");
            break;
        case SequenceForm::Random: {
            if (s.fractions.empty()) throw Error("random needs at least one monomer with its fraction");
            double sum = 0.0;
            for (const auto& [key, fraction] : s.fractions) {
                index.check(key, "random");
                // Written as a negated range test so that NaN, for which both comparisons are
                // false, is refused too.
                if (!(fraction >= 0.0 && fraction <= 1.0)) {
                    throw Error(fmt::format("the fraction of `{}` in random is {}; it must lie between 0 and 1", key,
                                            fraction));
                }
                sum += fraction;
            }
            if (!(std::abs(sum - 1.0) <= kFractionTolerance)) {
                throw Error(fmt::format("the fractions in random add up to {}; they must add up to 1", sum));
            }
            break;
        }
    }
}

std::vector<std::vector<std::size_t>> monomer_orders(const MonomerSequence& s, const std::vector<std::uint64_t>& degrees) {
    const KeyIndex index(s);
    std::vector<std::size_t> block, cycle, drawn;
    // The keys of all three fields are resolved here once, whatever the form, so that the loop
    // over the chains works with indices alone.
    for (const auto& [key, count] : s.blocks) block.push_back(index.at(key));
    for (const std::string& key : s.cycle) cycle.push_back(index.at(key));
    // Random orders: monomer m is drawn when the uniform number falls below the sum of the
    // fractions up to m and not below the sum before it; the last monomer takes what rounding
    // leaves of the unit interval.
    std::vector<double> below;
    double sum = 0.0;
    for (const auto& [key, fraction] : s.fractions) {
        drawn.push_back(index.at(key));
        below.push_back(sum += fraction);
    }
    // The sum may end slightly below 1, within the tolerance; a draw above it would find no bound
    // and read past the end of `drawn`. Fractions 0.7 and 0.3 thus give the bounds 0.7 and
    // infinity.
    if (!below.empty()) below.back() = std::numeric_limits<double>::infinity();

    std::vector<std::vector<std::size_t>> orders;
    orders.reserve(degrees.size());
    for (const std::uint64_t degree : degrees) {
        std::vector<std::size_t>& order = orders.emplace_back();
        order.reserve(degree);
        switch (s.form) {
            case SequenceForm::Blocks:
            case SequenceForm::Listed:
                // The length comes from the counts alone, `degree` having only sized the reserve;
                // the two agree when `degree` is the value fixed_degree returns.
                for (std::size_t b = 0; b < block.size(); ++b) order.insert(order.end(), s.blocks[b].second, block[b]);
                break;
            case SequenceForm::Alternating:
                // [S, M] at degree 5 gives S M S M S: a chain may stop inside a cycle.
                for (std::uint64_t k = 0; k < degree; ++k) order.push_back(cycle[k % cycle.size()]);
                break;
            case SequenceForm::Random:
                for (std::uint64_t k = 0; k < degree; ++k) {
                    // Finds the first bound strictly greater than the draw: with bounds 0.7 and
                    // infinity, 0.65 gives the first monomer and exactly 0.7 the second.
                    const auto chosen = std::upper_bound(below.begin(), below.end(), util::uniform01()) - below.begin();
                    order.push_back(drawn[static_cast<std::size_t>(chosen)]);
                }
                break;
        }
    }
    return orders;
}

std::string composition_text(const MonomerSequence& s, const std::vector<std::vector<std::size_t>>& orders) {
    // The indices in `orders` must come from this same sequence, since they address `counts`
    // unchecked.
    std::vector<std::uint64_t> counts(s.monomers.size(), 0);
    std::uint64_t total = 0;
    for (const auto& order : orders) {
        for (const std::size_t m : order) ++counts[m];
        total += order.size();
    }
    std::string out;
    for (std::size_t m = 0; m < counts.size(); ++m) {
        // With no positions at all, the shares are given as 0 instead of dividing by zero; a
        // monomer that never occurs is still listed, with a count of 0.
        const double percent = total > 0 ? 100.0 * static_cast<double>(counts[m]) / static_cast<double>(total) : 0.0;
        out += fmt::format("{}{} {} ({:.1f}%)", m == 0 ? "" : ", ", s.monomers[m].first, counts[m], percent);
    }
    return out;
}

}  // namespace zolt::construct
