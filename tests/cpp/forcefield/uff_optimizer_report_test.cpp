/*
 * Compares the text the optimiser logs with the expected report, line by line and including the
 * log level. The formatting functions are tested directly first; full runs are then captured
 * through LogCapture, which has to exist before optimize is called. Elapsed times vary between
 * runs, so a placeholder marks that line and a pattern checks its form. The closing test covers
 * the closest-pair search that supplies the minimum distance in the report.
 */
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "ff_test_support.hpp"
#include "log_capture.hpp"
#include "zolt/forcefield/uff_optimizer_report.hpp"
#include "zolt/forcefield/uff_optimizer.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

const std::string kRule(80, '-');

// Cutoff 6.0 and threshold 1.0 are written into the text, so this header fits only runs that use
// those two values. The first entry starts with a line break that belongs to the same log message.
std::vector<std::string> header(const char* atoms, const char* bonds, const char* threads, const char* charges,
                                 const char* max_iter) {
    return {
        "\n=============================== varkelite v1.0.7 ===============================",
        fmt::format("Atoms:     {:<10} | Bonds:     {:<10}", atoms, bonds),
        "Cutoff:    6.0        | Threshold: 1.0000     kcal/mol/Å",
        fmt::format("Threads:   {:<10} | Charges:   {:<10}", threads, charges),
        fmt::format("Max Iter:  {:<10} |                      ", max_iter),
        kRule,
        "       | Fmax           | FRMS           | Total E          |           ",
        "Iter   | (kcal/mol/Å)   | (kcal/mol/Å)   | (kcal/mol)       | Status    ",
        kRule,
    };
}

// "Total Time: T (Avg: A / step)" with both durations to 3 decimals in s, ms, µs or ns.
void expect_time_line(const std::string& line, bool average_equals_total) {
    // The units are alternatives in a group and not a character class, because the micro sign
    // takes more than one byte in UTF-8.
    static const std::regex pattern(R"(^Total Time: (\d+\.\d{3}(?:s|ms|µs|ns)) +\(Avg: (\d+\.\d{3}(?:s|ms|µs|ns)) / step\)$)");
    std::smatch m;
    // A failed ASSERT leaves only this helper, which is enough to keep the empty match groups from
    // being read below.
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    if (average_equals_total) EXPECT_EQ(m[1], m[2]);
}

}  // namespace

TEST(OptimizerReport, ProgressLinesAndEnergyForms) {
    EXPECT_EQ(progress_line(0, 12.34567, 3.21, -45.678, ""),
              "     0 |        12.3457 |         3.2100 |         -45.6780 |           ");
    EXPECT_EQ(progress_line(37, 0.0912, 0.0301, -51.2, "Fmax-Conv"),
              "    37 |         0.0912 |         0.0301 |         -51.2000 | Fmax-Conv ");
    // The iteration column is six wide; a seven-digit number widens the line and is not cut.
    EXPECT_EQ(progress_line(1234567, 0, 0, 12345678901.0, "E-Stalled"),
              "1234567 |         0.0000 |         0.0000 |        1.2346e10 | E-Stalled ");
    struct Case { double energy; const char* text; };
    // Scientific form starts at a magnitude of 1e10: 1e10 itself uses it, while 9999999999.5 is
    // still written out. The exponent has no plus sign or leading zeros, and a small negative
    // value rounded to zero keeps its minus sign.
    const Case cases[] = {{12345678901.0, "1.2346e10"}, {-2.5e12, "-2.5000e12"}, {1e10, "1.0000e10"},
                          {9999999999.5, "9999999999.5000"}, {-0.00004, "-0.0000"}, {3.2e150, "3.2000e150"}};
    for (const auto& c : cases) EXPECT_EQ(format_energy(c.energy), c.text) << c.energy;
}

TEST(OptimizerReport, ConvergingRunPrintsTheWholeReport) {
    // One atom: no forces, so with history_size 3 the run converges at iteration 2 with "Fmax-Conv".
    TypedSystem lone({TypedAtom(6, Vec3(1, 2, 3))}, {}, UnitCell::none());
    UffOptimizer opt;
    opt.history_size = 3;
    opt.verbose = true;
    LogCapture capture;
    opt.optimize(lone);
    const auto lines = capture.texts();

    std::vector<std::string> expected = header("1", "0", "1", "Inactive", "1000");
    expected.push_back("     0 |         0.0000 |         0.0000 |           0.0000 |           ");
    // Iteration 2 is not a multiple of ten; it gets a row because the run ended there, and the
    // status column says why.
    expected.push_back("     2 |         0.0000 |         0.0000 |           0.0000 | Fmax-Conv ");
    expected.push_back(kRule);
    expected.push_back("=== Optimization Finished ===");
    // The reason is padded with blanks to 20 characters, so the trailing spaces are part of the
    // expected text.
    expected.push_back("Reason: Fmax-Conv           ");
    expected.push_back("<time>");
    expected.push_back("Final Energy: 0.0000          kcal/mol");
    expected.push_back("Final Fmax:   0.0000          kcal/mol/Å");
    expected.push_back("Final FRMS:   0.0000          kcal/mol/Å");
    // A single atom: the largest finite double between atoms 1 and 1.
    expected.push_back(fmt::format("Min Distance: {:.4f} Å (Atoms 1 and 1)", std::numeric_limits<double>::max()));
    // The closing rule carries its own line break inside the same message.
    expected.push_back(kRule + "\n");
    // The sizes must match before the loop, which indexes the expected lines by the position of
    // the captured ones.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (expected[k] == "<time>") expect_time_line(lines[k], false);
        else EXPECT_EQ(lines[k], expected[k]) << "line " << k;
    }
    for (const auto& l : capture.lines()) EXPECT_EQ(l.level, spdlog::level::info);
}

TEST(OptimizerReport, AbnormalBondsAreWarnedWithoutIterating) {
    // Six carbons 2 Å apart in a chain, charged: ends are "C_3", inner atoms "C_1". Natural lengths:
    // C_3-C_1 0.757 + 0.706 = 1.463 Å (dev 2/1.463 - 1 = 36.7 %), C_1-C_1 1.412 Å (41.6 %); all five
    // bonds exceed 1.3 r0. With max_iterations 0 nothing moves and the window stays empty.
    std::vector<TypedAtom> atoms;
    // The comma joins both expressions into the loop body, so the charge is set on the atom just
    // added. Even atoms get -0.1 and odd ones 0.1, which makes the header report active charges.
    for (int k = 0; k < 6; ++k) atoms.emplace_back(6, Vec3(2.0 * k, 0, 0)), atoms.back().charge = k % 2 ? 0.1 : -0.1;
    std::vector<TypedBond> bonds;
    for (std::size_t k = 0; k + 1 < 6; ++k) bonds.push_back({k, k + 1, 1.0f});
    TypedSystem chain(atoms, bonds, UnitCell::none());
    // The expected energy is computed on a copy, so the system handed to the optimiser has not
    // been through a force evaluation.
    TypedSystem copy = chain;
    const double energy = copy.compute_forces_serial(6.0).total;

    UffOptimizer opt;
    opt.max_iterations = 0;
    opt.verbose = true;
    LogCapture capture;
    opt.optimize(chain);
    const auto& lines = capture.lines();
    std::vector<std::string> expected = header("6", "5", "1", "Active (Wolf)", "0");
    // With no iterations there are no progress rows, and the rule follows the header at once. The
    // final energy is still that of the starting geometry, while Fmax and FRMS stay at 0.0000.
    // Three of the five bonds are listed and the last line counts the other 5 - 3 = 2.
    expected.insert(expected.end(), {
        kRule, "=== Optimization Finished ===", "Reason: Max-Iter            ", "<time>",
        fmt::format("Final Energy: {:<15.4f} kcal/mol", energy),
        "Final Fmax:   0.0000          kcal/mol/Å",
        "Final FRMS:   0.0000          kcal/mol/Å",
        "Min Distance: 2.0000          Å (Atoms 1 and 2)",  // all neighbours tie at 2 Å: the first pair
        "!!! ABNORMAL BONDS DETECTED (5 total) !!!",
        "  Bond 1-2 : Length 2.0000 Å (Equiv: 1.4630 Å, Dev: 36.7%)",
        "  Bond 2-3 : Length 2.0000 Å (Equiv: 1.4120 Å, Dev: 41.6%)",
        "  Bond 3-4 : Length 2.0000 Å (Equiv: 1.4120 Å, Dev: 41.6%)",
        "  ... and 2 more abnormal bonds.",
        kRule + "\n",
    });
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // With zero steps the average is printed equal to the total, so the two captured texts
        // must be identical.
        if (expected[k] == "<time>") expect_time_line(lines[k].text, true);
        else EXPECT_EQ(lines[k].text, expected[k]) << "line " << k;
        // The expected level follows from how the line begins: the abnormal-bond block is logged
        // as warnings, the rest as info.
        const bool warning = lines[k].text.starts_with("!!!") || lines[k].text.starts_with("  Bond") ||
                             lines[k].text.starts_with("  ...");
        EXPECT_EQ(lines[k].level, warning ? spdlog::level::warn : spdlog::level::info) << lines[k].text;
    }
    for (std::size_t a = 0; a < 6; ++a) EXPECT_EQ(chain.atoms[a].position, Vec3(2.0 * a, 0, 0));
}

TEST(OptimizerReport, ProgressEveryTenIterationsAndNothingWhenQuiet) {
    TestMolecule mol = ethanol();
    jitter(mol.positions, 0.1, 3);
    TypedSystem molecule = make_system(mol);
    UffOptimizer opt;
    // The 25 iterations are numbered 0 to 24, so the rows due every ten steps are 0, 10 and 20.
    opt.max_iterations = 25;
    // The tiny threshold keeps the run from converging before it reaches the iteration limit.
    opt.threshold = 1e-12;
    opt.verbose = true;
    {
        // The inner scope ends this capture before the quiet run starts its own.
        LogCapture capture;
        // The run works on a copy, because the second half needs the unrelaxed molecule again.
        TypedSystem run = molecule;
        opt.optimize(run);
        std::vector<std::string> iterations;
        for (const auto& line : capture.texts()) {
            std::smatch m;
            // The eleven blanks at the end stand for an empty status, so a row that carries a stop
            // reason would not be counted.
            static const std::regex row(R"(^ +(\d+) \| +-?\d+\.\d{4} \| +-?\d+\.\d{4} \| +-?\d+\.\d{4} \| {11}$)");
            if (std::regex_match(line, m, row)) iterations.push_back(m[1]);
        }
        // A run stopped by the iteration limit prints no extra line for its last iteration.
        EXPECT_EQ(iterations, (std::vector<std::string>{"0", "10", "20"}));
        EXPECT_EQ(capture.reason(), "Max-Iter");
    }
    // Quiet: nothing at all, not even the abnormal-bond warning.
    TypedSystem stretched = molecule;
    // Moving one atom by 3 Å stretches its bonds far beyond their natural length, so there is
    // something to warn about if the quiet setting were ignored.
    stretched.atoms[2].position += Vec3(3, 0, 0);
    opt.verbose = false;
    LogCapture capture;
    opt.optimize(stretched);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(OptimizerReport, ClosestPairUsesMinimumImageAndFirstTie) {
    // Cubic box of 10: atoms at x = 0.3 and 9.7 are 0.6 apart through the face; 4-5 are 0.8 apart.
    std::vector<TypedAtom> atoms{TypedAtom(6, Vec3(0.3, 5, 5)), TypedAtom(6, Vec3(5, 5, 5)), TypedAtom(6, Vec3(9.7, 5, 5)),
                            TypedAtom(6, Vec3(5, 1, 1)), TypedAtom(6, Vec3(5, 1.8, 1))};
    // The direct distance between the first and third atoms is 9.4, and the nearest image is 10 -
    // 9.4 = 0.6 away. Without periodic images the pair at 0.8 would win.
    TypedSystem box(atoms, {}, UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 10));
    const ClosestPair c = closest_pair(box, 6.0);
    EXPECT_EQ(c.i, 0u);
    EXPECT_EQ(c.j, 2u);
    EXPECT_NEAR(c.distance, 0.6, 1e-12);
    // Farther apart than the cutoff: found by the full scan.
    TypedSystem sparse({TypedAtom(6, Vec3(0, 0, 0)), TypedAtom(6, Vec3(30, 0, 0)), TypedAtom(6, Vec3(0, 20, 0))}, {}, UnitCell::none());
    // The three distances are 30, 20 and about 36.1, all beyond the cutoff of 6, so a search
    // limited to it would find nothing. The shortest is between indices 0 and 2.
    const ClosestPair s = closest_pair(sparse, 6.0);
    EXPECT_EQ(s.i, 0u);
    EXPECT_EQ(s.j, 2u);
    EXPECT_EQ(s.distance, 20.0);
}
