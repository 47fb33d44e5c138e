#include "analysis/FrequencyResponse.h"
#include "analysis/TimeAndPhase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
const FrequencyBand audioBand { 20.0, 20000.0 };

std::vector<float> impulseAt (int index, int length)
{
    std::vector<float> samples ((size_t) length, 0.0f);
    samples[(size_t) index] = 1.0f;
    return samples;
}

std::vector<double> asDoubles (const std::vector<float>& samples) { return { samples.begin(), samples.end() }; }

TEST (GroupDelay, OfAPureDelayIsThatDelayAtEveryFrequency)
{
    const struct
    {
        int peak, timeZero;
    } cases[] = { { 0, 0 }, { 7, 0 }, { 300, 0 }, { 500, 200 }, { 50, 120 } };
    const auto grid = logFrequencyGrid (audioBand);

    for (const auto& c : cases)
    {
        const auto delays = groupDelaySeconds (frequencyResponseOf (asDoubles (impulseAt (c.peak, 4096)), c.timeZero, rate, audioBand, 6));
        ASSERT_EQ (delays.size(), grid.size());

        for (size_t i = 0; i < grid.size(); ++i)
            ASSERT_NEAR (delays[i], (c.peak - c.timeZero) / rate, 1.0e-9) << "peak " << c.peak << " at " << grid[i] << " Hz";
    }
}

TEST (GroupDelay, OfAFirstOrderAllPassMatchesItsClosedForm)
{
    // H (z) = (a + z^-1) / (1 + a z^-1): h[0] = a, h[n] = (1 - a²) (-a)^(n - 1), and its group
    // delay is (1 - a²) / (1 + 2 a cos ω + a²) samples. The mean over the 1/24 octave between a
    // point's neighbours strays from the value at the point where the delay bends sharply, within
    // 0.5 %; the two ends, each with one neighbour, stand for the middle of that interval instead.
    for (const auto a : { 0.5, -0.6, 0.9 })
    {
        std::vector<float> allPass (8192);
        allPass[0] = (float) a;

        for (size_t n = 1; n < allPass.size(); ++n)
            allPass[n] = (float) ((1.0 - a * a) * std::pow (-a, (double) n - 1.0));

        const auto grid = logFrequencyGrid (audioBand);
        const auto delays = groupDelaySeconds (frequencyResponseOf (asDoubles (allPass), 0, rate, audioBand, 6));

        for (size_t i = 1; i + 1 < grid.size(); ++i)
        {
            const auto omega = juce::MathConstants<double>::twoPi * grid[i] / rate;
            const auto expected = (1.0 - a * a) / (1.0 + 2.0 * a * std::cos (omega) + a * a) / rate;
            ASSERT_NEAR (delays[i], expected, 5.0e-3 * expected) << "a " << a << " at " << grid[i] << " Hz";
        }
    }
}

TEST (GroupDelay, IsLeftOutWhereTheLevelLiesFarBelowThePeak)
{
    // A two-sample mean: half a sample of delay, and a level of cos (π f / fs), which falls 40 dB
    // below its peak above about 23.85 kHz.
    std::vector<float> mean (64, 0.0f);
    mean[0] = mean[1] = 0.5f;
    const auto grid = logFrequencyGrid ({ 100.0, 23990.0 });
    const auto delays = groupDelaySeconds (frequencyResponseOf (asDoubles (mean), 0, rate, { 100.0, 23990.0 }, 6), 40.0);

    for (size_t i = 0; i < grid.size(); ++i)
    {
        if (grid[i] < 23700.0)
        {
            ASSERT_NEAR (delays[i], 0.5 / rate, 1.0e-9) << grid[i] << " Hz";
        }
        else if (grid[i] > 23900.0)
        {
            ASSERT_TRUE (std::isnan (delays[i])) << grid[i] << " Hz";
        }
    }
}

TEST (Phase, OfADelayFallsAsTwoPiFTauAndIsFlatWithThatDelayTakenOut)
{
    for (const auto peak : { 24, 480, 1000 })
    {
        const auto tau = peak / rate;
        const auto response = frequencyResponseOf (asDoubles (impulseAt (peak, 8192)), 0, rate, audioBand, 6);
        const auto flat = phaseWithoutDelay (response.frequenciesHz, response.phaseRadians, tau);
        ASSERT_EQ (flat.size(), response.frequenciesHz.size());

        for (size_t i = 0; i < flat.size(); ++i)
        {
            const auto f = response.frequenciesHz[i];
            ASSERT_NEAR (response.phaseRadians[i], -juce::MathConstants<double>::twoPi * f * tau, 1.0e-6 * f * tau + 1.0e-6) << f << " Hz";
            ASSERT_NEAR (flat[i], 0.0, 1.0e-6) << f << " Hz";
        }
    }
}

TEST (Phase, WrappedStaysWithinHalfATurnAndBreaksWhereItWraps)
{
    // A delay of 1 ms wraps every 1 kHz: between 100 Hz and 10 kHz it wraps about ten times.
    const auto grid = logFrequencyGrid ({ 100.0, 10000.0 });
    std::vector<double> radians;

    for (const auto f : grid)
        radians.push_back (-juce::MathConstants<double>::twoPi * f * 0.001);

    const auto wrapped = wrappedPhaseDegrees (grid, radians);
    ASSERT_EQ (wrapped.frequenciesHz.size(), wrapped.degrees.size());
    const auto breaks = std::count_if (wrapped.degrees.begin(), wrapped.degrees.end(), [] (double d) { return std::isnan (d); });
    EXPECT_EQ (wrapped.degrees.size(), grid.size() + (size_t) breaks);
    EXPECT_EQ (breaks, 10);

    for (size_t i = 0; i < wrapped.degrees.size(); ++i)
        if (! std::isnan (wrapped.degrees[i]))
        {
            EXPECT_LE (std::abs (wrapped.degrees[i]), 180.0);
        }

    // Taking the delay out leaves nothing to wrap.
    const auto flat = wrappedPhaseDegrees (grid, radians, 0.001);
    EXPECT_EQ (flat.degrees.size(), grid.size());
}

TEST (StepResponse, OfAOnePoleLowpassRisesAsItsClosedForm)
{
    // h[n] = (1 - a) a^n sums to s[n] = 1 - a^(n + 1), which tends to the DC gain of 1.
    for (const auto a : { 0.5, 0.9, 0.99 })
    {
        std::vector<float> lowpass (2000);

        for (size_t n = 0; n < lowpass.size(); ++n)
            lowpass[n] = (float) ((1.0 - a) * std::pow (a, (double) n));

        const auto step = stepResponseOf (lowpass);
        ASSERT_EQ (step.size(), lowpass.size());

        for (size_t n = 0; n < step.size(); ++n)
            ASSERT_NEAR (step[n], 1.0 - std::pow (a, (double) n + 1.0), 1.0e-5) << "a " << a << " at " << n;
    }
}
} // namespace
