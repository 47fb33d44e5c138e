#include "analysis/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
TEST (FastFftSize, IsTheNextEvenProductOfTwoThreeFiveAndSeven)
{
    const std::pair<int, int> cases[] = { { 1, 2 }, { 2, 2 }, { 3, 4 }, { 11, 12 }, { 13, 14 }, { 97, 98 },
                                          { 1001, 1008 }, { 1 << 20, 1 << 20 }, { (1 << 20) + 1, 1049760 } }; // 2^5 3^8 5

    for (const auto& [minimum, expected] : cases)
        EXPECT_EQ (fastFftSize (minimum), expected) << minimum;
}

/** Sizes whose matrices have even and odd rows and columns, and a single row. */
class RealFftSizes : public ::testing::TestWithParam<int>
{
};

TEST_P (RealFftSizes, PutsACosineAndASineIntoTheirBin)
{
    const auto n = GetParam();

    for (const auto k0 : { 1, 3, n / 2 - 1 })
    {
        // cos + 0.5 sin at bin k0: n / 2 there (times 1 - 0.5i), nothing elsewhere.
        std::vector<double> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = std::cos (juce::MathConstants<double>::twoPi * k0 * i / n) + 0.5 * std::sin (juce::MathConstants<double>::twoPi * k0 * i / n) + 0.25;

        RealFft transform (n);
        transform.fill (x.data(), n);
        transform.forward();
        std::vector<std::complex<double>> bins ((size_t) transform.numBins());
        transform.visitBins ([&] (int k, std::complex<double> bin) { bins[(size_t) k] = bin; });

        ASSERT_EQ (bins.size(), (size_t) n / 2 + 1);

        for (int k = 0; k <= n / 2; ++k)
        {
            const auto expected = k == k0 ? std::complex<double> (n / 2.0, -n / 4.0) : k == 0 ? std::complex<double> (n / 4.0) : 0.0;
            ASSERT_NEAR (std::abs (bins[(size_t) k] - expected), 0.0, 1.0e-9 * n) << "n " << n << ", k0 " << k0 << ", bin " << k;
        }
    }
}

TEST_P (RealFftSizes, InverseGivesTheSamplesBackTimesTheSize)
{
    const auto n = GetParam();
    std::vector<double> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::sin (0.37 * i * i) + (i % 5) * 0.1;

    RealFft transform (n);
    transform.fill (x.data(), n);
    transform.forward();
    transform.inverse();

    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (transform.samples()[i] / n, x[(size_t) i], 1.0e-12) << "n " << n << ", sample " << i;
}

TEST_P (RealFftSizes, EveryBinHasOneSlotAndIsVisitedOnce)
{
    const auto n = GetParam();
    RealFft transform (n);
    std::vector<int> slotsOfBin ((size_t) transform.numBins(), 0);
    std::vector<std::atomic<int>> visitsOfBin ((size_t) transform.numBins());

    for (int p = 0; p < transform.numBins(); ++p)
        ++slotsOfBin[(size_t) transform.binAt (p)];

    transform.visitBins ([&] (int k, std::complex<double>) { ++visitsOfBin[(size_t) k]; });

    for (int k = 0; k < transform.numBins(); ++k)
    {
        ASSERT_EQ (slotsOfBin[(size_t) k], 1) << "bin " << k;
        ASSERT_EQ (visitsOfBin[(size_t) k].load(), 1) << "bin " << k;
    }
}

TEST_P (RealFftSizes, CombinesEachBinWithTheSameBinOfAnotherSignalsSpectrum)
{
    const auto n = GetParam();
    const auto count = n / 3 + 1;
    std::vector<float> x ((size_t) count);

    for (int i = 0; i < count; ++i)
        x[(size_t) i] = (float) (std::cos (0.21 * i * i) + (i % 7) * 0.05);

    const std::vector<double> exactly (x.begin(), x.end());

    for (const auto reversed : { false, true })
    {
        // Known good: the transform of x itself, from the same buffer.
        RealFft expected (n);
        expected.fill (exactly.data(), count, reversed);
        expected.forward();
        std::vector<std::complex<double>> expectedBins ((size_t) expected.numBins());
        expected.visitBins ([&] (int k, std::complex<double> bin) { expectedBins[(size_t) k] = bin; });

        RealFft combined (n);
        combined.fill (exactly.data(), 0);
        combined.forward();
        std::vector<std::atomic<int>> visits ((size_t) combined.numBins());

        combined.combineWithSpectrumOf (x.data(), count, reversed, [&] (int k, std::complex<double>& bin, std::complex<double> other)
        {
            ++visits[(size_t) k];
            bin = other;
        });

        combined.visitBins ([&] (int k, std::complex<double> bin)
        {
            ASSERT_EQ (visits[(size_t) k].load(), 1) << "n " << n << ", bin " << k;
            ASSERT_NEAR (std::abs (bin - expectedBins[(size_t) k]), 0.0, 1.0e-9 * n) << "n " << n << ", bin " << k;
        });

        double largestPower = 0.0;

        for (const auto& bin : expectedBins)
            largestPower = std::max (largestPower, std::norm (bin));

        EXPECT_NEAR (combined.largestPowerInSpectrumOf (x.data(), count, reversed), largestPower, 1.0e-9 * largestPower) << "n " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, RealFftSizes, ::testing::Values (8, 14, 30, 42, 98, 210, 1470, 4096, 6174, 131072, 262440));

TEST (RealFft, FillReversedReadsBackwardsAndClearsTheRest)
{
    const std::vector<double> x { 1.0, 2.0, 3.0 };
    RealFft transform (8);

    transform.fill (x.data(), 3, true);

    const std::vector<double> expected { 3.0, 2.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    EXPECT_EQ (std::vector<double> (transform.samples(), transform.samples() + 8), expected);
}

TEST (RealFft, TakeInFillsLikeFillAndGivesTheSourcesMemoryBack)
{
    // Long enough to span many pages, and not a whole number of them.
    constexpr int count = 300001;
    std::vector<double> x ((size_t) count);

    for (int i = 0; i < count; ++i)
        x[(size_t) i] = std::sin (0.001 * i) + 1.5;

    RealFft filled (2 * count), taken (2 * count);
    filled.fill (x.data(), count);
    taken.takeIn (x);

    EXPECT_TRUE (std::equal (filled.samples(), filled.samples() + 2 * count + 2, taken.samples()));
    ASSERT_EQ (x.size(), (size_t) count);

    // Only whole pages go back: the page or two at either end of each core's share may keep
    // their samples.
    EXPECT_GT (std::count (x.begin(), x.end(), 0.0), count - 4096);
}

TEST (RealFft, MoveOutSamplesGivesTheRangeWithZerosOutsideTheValidSamples)
{
    constexpr int n = 1 << 18;
    RealFft transform (n);
    std::vector<double> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = i + 1.0;

    transform.fill (x.data(), n);
    const auto end = n - 1000;
    const auto moved = transform.moveOutSamples (-5, end + 15, end);

    ASSERT_EQ (moved.size(), (size_t) end + 15);

    for (int i = 0; i < (int) moved.size(); ++i)
    {
        const auto index = i - 5;
        ASSERT_EQ (moved[(size_t) i], index >= 0 && index < end ? index + 1.0 : 0.0) << "sample " << index;
    }
}

TEST (RealFftPlan, IsMadeOncePerSize)
{
    EXPECT_EQ (&RealFftPlan::ofSize (1024), &RealFftPlan::ofSize (1024));
    EXPECT_NE (&RealFftPlan::ofSize (1024), &RealFftPlan::ofSize (2048));
    EXPECT_EQ (RealFftPlan::ofSize (2048).size(), 2048);
}

TEST (RealFftPlan, RunsOnManyThreadsAtOnceEachOnItsOwnBuffer)
{
    // Each thread puts a cosine into its own bin and takes it back: n / 2 there, the samples
    // times n after the inverse.
    constexpr int n = 4096, numThreads = 4, rounds = 50;
    const auto& plan = RealFftPlan::ofSize (n);
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&plan, &failures, t]
        {
            const auto k0 = 10 + 100 * t;
            std::vector<double> x ((size_t) n);

            for (int i = 0; i < n; ++i)
                x[(size_t) i] = std::cos (juce::MathConstants<double>::twoPi * k0 * i / n);

            FftBuffer buffer (n);

            for (int round = 0; round < rounds; ++round)
            {
                buffer.fill (x, 0, n);
                plan.forward (buffer);

                if (std::abs (buffer.bins()[k0] - std::complex<double> (n / 2.0)) > 1.0e-9 * n || std::abs (buffer.bins()[k0 + 1]) > 1.0e-9 * n)
                    ++failures;

                plan.inverse (buffer);

                if (std::abs (buffer.samples()[7] - n * x[7]) > 1.0e-9 * n)
                    ++failures;
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
}

TEST (FftBuffer, FillTakesAWindowedStretchWithZerosOutsideTheSignal)
{
    const std::vector<double> x { 1.0, 2.0, 3.0 };
    const double window[] { 10.0, 100.0, 1000.0, 10000.0 };
    FftBuffer buffer (8);

    buffer.fill (x, -1, 4, window);

    const std::vector<double> expected { 0.0, 100.0, 2000.0, 30000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    EXPECT_EQ (std::vector<double> (buffer.samples(), buffer.samples() + 10), expected);
}
} // namespace
