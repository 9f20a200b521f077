#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zolt::analysis {

// Stored points gathered for one home bin of a pair search, one entry per candidate partner
// (coordinates and key), in segments that share the lattice shift of the image meant (a run of
// neighbour bins; the shift is subtracted from the probe).
struct DistanceCandidates {
    struct Segment {
        std::size_t begin, end;
        double shift_x, shift_y, shift_z;
    };
    std::vector<double> x, y, z;
    std::vector<std::uint64_t> key;
    std::vector<Segment> segments;

    std::size_t size() const { return x.size(); }
    void clear();
    // Appends the stored slots [first, last) of coordinate arrays xs, ys, zs and their keys as
    // one segment with the lattice shift (sx, sy, sz).
    void append(const double* xs, const double* ys, const double* zs, const std::uint64_t* keys, std::size_t first,
                std::size_t last, double sx, double sy, double sz);
};

// One point whose distances to the candidates are binned, and how they are counted.
struct BinProbe {
    double x, y, z;
    std::uint64_t key;     // candidates with this key are left out
    double r2;             // squared cut-off: only squared distances below it count
    double dr;             // bin width
    std::uint64_t weight;  // added per pair
};

// The inner loop of the pair histograms: for every candidate j from `first` on whose key
// differs from probe.key and whose squared distance d2 = dx² + dy² + dz², with
// dx = (probe.x - shift_x) - x[j] and so on (summed in that order, each product rounded on its
// own), is below probe.r2, adds probe.weight to bin floor(sqrt(d2) / dr) when that bin exists.
// Returns how many distances were measured. Batches of candidates are measured with vector
// instructions (256- or 512-bit where the processor has them, chosen when the library loads);
// every variant gives the same bins.
std::size_t bin_distances(const DistanceCandidates& candidates, std::size_t first, const BinProbe& probe,
                          std::span<std::uint64_t> histogram);

// The variants of bin_distances by vector width, each usable where the processor has it.
enum class VectorWidth { scalar, bits256, bits512 };
bool processor_has(VectorWidth width);
// bin_distances through the variant of `width` (which the processor must have).
std::size_t bin_distances(const DistanceCandidates& candidates, std::size_t first, const BinProbe& probe,
                          std::span<std::uint64_t> histogram, VectorWidth width);

}  // namespace zolt::analysis
