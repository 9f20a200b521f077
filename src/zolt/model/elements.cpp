/*
 * Looks up atomic masses and numbers in a fixed table ordered by atomic number. The symbol lookups
 * share one linear search that upper-cases its input and reports a miss as kElementCount, which
 * each caller turns into its own zero result. The table is constant, so lookups from several
 * threads need no locking.
 */
#include "zolt/model/elements.hpp"

#include <array>
#include <string>

#include "zolt/util/text.hpp"

namespace zolt {
namespace {

// Position carries meaning: row k holds atomic number k + 1, so rows must not be sorted or left
// out. Mass order would differ, as TE (127.6) comes before I (126.9). With fewer rows than
// kElementCount the code would still compile, leaving rows with empty symbols at the end.
constexpr std::array<ElementRow, kElementCount> kElements{{
    {"H", 1.008},
    {"HE", 4.0026},
    {"LI", 6.94},
    {"BE", 9.0122},
    {"B", 10.81},
    {"C", 12.011},
    {"N", 14.007},
    {"O", 15.999},
    {"F", 18.998},
    {"NE", 20.18},
    {"NA", 22.99},
    {"MG", 24.305},
    {"AL", 26.982},
    {"SI", 28.085},
    {"P", 30.974},
    {"S", 32.06},
    {"CL", 35.45},
    {"AR", 39.948},
    {"K", 39.098},
    {"CA", 40.078},
    {"SC", 44.956},
    {"TI", 47.867},
    {"V", 50.942},
    {"CR", 51.996},
    {"MN", 54.938},
    {"FE", 55.845},
    {"CO", 58.933},
    {"NI", 58.693},
    {"CU", 63.546},
    {"ZN", 65.38},
    {"GA", 69.723},
    {"GE", 72.63},
    {"AS", 74.922},
    {"SE", 78.971},
    {"BR", 79.904},
    {"KR", 83.798},
    {"RB", 85.468},
    {"SR", 87.62},
    {"Y", 88.906},
    {"ZR", 91.224},
    {"NB", 92.906},
    {"MO", 95.95},
    {"TC", 98.0},
    {"RU", 101.07},
    {"RH", 102.91},
    {"PD", 106.42},
    {"AG", 107.87},
    {"CD", 112.41},
    {"IN", 114.82},
    {"SN", 118.71},
    {"SB", 121.76},
    {"TE", 127.6},
    {"I", 126.9},
    {"XE", 131.29},
    {"CS", 132.91},
    {"BA", 137.33},
    {"LA", 138.91},
    {"CE", 140.12},
    {"PR", 140.91},
    {"ND", 144.24},
    {"PM", 145.0},
    {"SM", 150.36},
    {"EU", 151.96},
    {"GD", 157.25},
    {"TB", 158.93},
    {"DY", 162.5},
    {"HO", 164.93},
    {"ER", 167.26},
    {"TM", 168.93},
    {"YB", 173.05},
    {"LU", 174.97},
    {"HF", 178.49},
    {"TA", 180.95},
    {"W", 183.84},
    {"RE", 186.21},
    {"OS", 190.23},
    {"IR", 192.22},
    {"PT", 195.08},
    {"AU", 196.97},
    {"HG", 200.59},
    {"TL", 204.38},
    {"PB", 207.2},
    {"BI", 208.98},
    {"PO", 209.0},
    {"AT", 210.0},
    {"RN", 222.0},
    {"FR", 223.0},
    {"RA", 226.0},
    {"AC", 227.0},
    {"TH", 232.04},
    {"PA", 231.04},
    {"U", 238.03},
    {"NP", 237.0},
    {"PU", 244.0},
    {"AM", 243.0},
    {"CM", 247.0},
    {"BK", 247.0},
    {"CF", 251.0},
    {"ES", 252.0},
    {"FM", 257.0},
    {"MD", 258.0},
    {"NO", 259.0},
    {"LR", 262.0},
}};

// Index of the row whose symbol equals the upper-cased symbol, or kElementCount.
std::size_t find_row(std::string_view symbol) {
    // The table holds upper-case symbols only, so "Fe" and "fe" both have to become "FE" before
    // the comparison.
    const std::string upper = util::to_upper(symbol);
    for (std::size_t k = 0; k < kElements.size(); ++k) {
        // The whole string must match; a label such as "C1" is not reduced to its element.
        if (kElements[k].symbol == upper) return k;
    }
    return kElementCount;
}

}  // namespace

// Number 0 wraps to the largest 32-bit value when 1 is subtracted, so at() throws
// std::out_of_range for it just as it does for 104 and above.
const ElementRow& element_row(std::uint32_t atomic_number) { return kElements.at(atomic_number - 1); }

std::uint32_t atomic_number_of(std::string_view symbol) {
    const std::size_t k = find_row(symbol);
    // "FE" sits in row 25 and gives 26; 0 is free to mean unknown because numbering starts at 1.
    return k == kElementCount ? 0 : static_cast<std::uint32_t>(k + 1);
}

// An unknown symbol gives no error, so a sum of masses silently counts that atom as weightless.
double atomic_mass_of(std::string_view symbol) {
    const std::size_t k = find_row(symbol);
    return k == kElementCount ? 0.0 : kElements[k].mass;
}

}  // namespace zolt
