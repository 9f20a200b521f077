#pragma once
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace zolt::analysis {

// One array of a partial result and the length the rest of the partial gives it: `size` values
// for `expected` `units` of `source` (another field of the partial), exactly or, with `at_most`,
// no more than that (lags of a correlation, which cannot outnumber its frames).
struct ArrayLength {
    std::string_view array;   // the field as the partial dicts name it: "frame_r2"
    std::size_t size;
    std::size_t expected;
    std::string_view units;   // plural: "frames", "bins"
    std::string_view source;  // "frame_index"; empty when `units` says it all
    bool at_most = false;
};

// Checks the arrays of a partial result against its own shape before a merge or a finish reads
// them: partials arrive from other processes and files, and one whose arrays disagree would be
// read or written past their ends. Throws zolt::Error for the first array that does not fit:
// "End-to-end partial result does not hold together: frame_r2 has 5 values for 3 frames of
// frame_index" (for `at_most`: "... for only 3 frames ...").
void check_partial_shape(std::string_view partial, std::initializer_list<ArrayLength> arrays);

}  // namespace zolt::analysis
