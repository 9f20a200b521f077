#include "zolt/construct/monomer_sequence.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

constexpr double kFractionTolerance = 1e-6;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string known_keys(const MonomerSequence& s) {
    std::string out;
    for (const auto& [key, smiles] : s.monomers) out += (out.empty() ? "" : ", ") + key;
    return out;
}

void check_key(const MonomerSequence& s, const std::string& key, std::string_view where) {
    if (!s.index_of(key)) {
        throw Error(fmt::format("unknown monomer `{}` in {} (the monomers are {})", key, where, known_keys(s)));
    }
}

}  // namespace

std::optional<std::size_t> MonomerSequence::index_of(std::string_view key) const {
    for (std::size_t i = 0; i < monomers.size(); ++i) {
        if (monomers[i].first == key) return i;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> MonomerSequence::fixed_degree() const {
    if (form != SequenceForm::Blocks && form != SequenceForm::Listed) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& [key, count] : blocks) total += count;
    return total;
}

std::vector<std::pair<std::string, std::uint64_t>> parse_blocks(std::string_view text) {
    std::vector<std::pair<std::string, std::uint64_t>> blocks;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (start == i) break;
        const std::string_view run = text.substr(start, i - start);
        std::size_t digits = run.size();
        while (digits > 0 && is_digit(run[digits - 1])) --digits;
        if (digits == 0) throw Error(fmt::format("sequence block `{}` has no monomer before its count", run));
        std::uint64_t count = 1;
        if (digits < run.size()) {
            try {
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
    for (std::size_t i = 0; i < s.monomers.size(); ++i) {
        const std::string& key = s.monomers[i].first;
        if (key.empty() || std::any_of(key.begin(), key.end(), is_space)) {
            throw Error(fmt::format("monomer key `{}` must be a name without spaces (it names the residue)", key));
        }
        if (s.index_of(key) != i) throw Error(fmt::format("monomer `{}` is given twice", key));
    }
    switch (s.form) {
        case SequenceForm::Blocks:
        case SequenceForm::Listed:
            if (s.blocks.empty()) throw Error("the sequence is empty");
            for (const auto& [key, count] : s.blocks) {
                check_key(s, key, "the sequence");
                if (count == 0) throw Error(fmt::format("sequence block `{}` has a count of 0", key));
            }
            break;
        case SequenceForm::Alternating:
            if (s.cycle.empty()) throw Error("alternating needs at least one monomer");
            for (const std::string& key : s.cycle) check_key(s, key, "alternating");
            break;
        case SequenceForm::Random: {
            if (s.fractions.empty()) throw Error("random needs at least one monomer with its fraction");
            double sum = 0.0;
            for (const auto& [key, fraction] : s.fractions) {
                check_key(s, key, "random");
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

std::vector<std::size_t> monomer_order(const MonomerSequence& s, std::uint64_t degree) {
    std::vector<std::size_t> order;
    order.reserve(degree);
    switch (s.form) {
        case SequenceForm::Blocks:
        case SequenceForm::Listed:
            for (const auto& [key, count] : s.blocks) order.insert(order.end(), count, *s.index_of(key));
            break;
        case SequenceForm::Alternating:
            for (std::uint64_t k = 0; k < degree; ++k) order.push_back(*s.index_of(s.cycle[k % s.cycle.size()]));
            break;
        case SequenceForm::Random:
            for (std::uint64_t k = 0; k < degree; ++k) {
                // The last monomer takes what rounding leaves of the unit interval.
                double pick = util::uniform01();
                std::size_t chosen = s.fractions.size() - 1;
                for (std::size_t m = 0; m < s.fractions.size(); ++m) {
                    pick -= s.fractions[m].second;
                    if (pick < 0.0) {
                        chosen = m;
                        break;
                    }
                }
                order.push_back(*s.index_of(s.fractions[chosen].first));
            }
            break;
    }
    return order;
}

std::string composition_text(const MonomerSequence& s, const std::vector<std::vector<std::size_t>>& orders) {
    std::vector<std::uint64_t> counts(s.monomers.size(), 0);
    std::uint64_t total = 0;
    for (const auto& order : orders) {
        for (const std::size_t m : order) ++counts[m];
        total += order.size();
    }
    std::string out;
    for (std::size_t m = 0; m < counts.size(); ++m) {
        const double percent = total > 0 ? 100.0 * static_cast<double>(counts[m]) / static_cast<double>(total) : 0.0;
        out += fmt::format("{}{} {} ({:.1f}%)", m == 0 ? "" : ", ", s.monomers[m].first, counts[m], percent);
    }
    return out;
}

}  // namespace zolt::construct
