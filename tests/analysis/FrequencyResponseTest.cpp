#include "analysis/FrequencyResponse.h"
#include "analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (LogFrequencyGrid, Has48PointsPerOctaveFromTheLowEdge)
{
    const struct
    {
        FrequencyBand band;
        size_t points;
    } cases[] = { { { 20.0, 20000.0 }, 479 }, // 48 log2 (1000) = 478.4
                  { { 1000.0, 2000.0 }, 49 },
                  { { 50.0, 3500.0 }, 295 } };

    for (const auto& c : cases)
    {
        const auto grid = logFrequencyGrid (c.band);
        ASSERT_EQ (grid.size(), c.points) << c.band.lowHz << " to " << c.band.highHz;
        EXPECT_EQ (grid.front(), c.band.lowHz);
        EXPECT_LE (grid.back(), c.band.highHz * (1.0 + 1.0e-12));

        for (size_t i = 1; i < grid.size(); ++i)
            ASSERT_NEAR (grid[i] / grid[i - 1], std::exp2 (1.0 / 48.0), 1.0e-12);
    }
}

TEST (Smoothing, SpreadsTheOctaveFractionsPowerEvenly)
{
    // A single point 20 dB up on a flat curve: smoothing over w points gives the power mean
    // (100 + w - 1) / w at the point, where ±1 / (2 N) octave spans w = 2 floor (24 / N) + 1 points.
    std::vector<double> spike (201, 0.0);
    spike[100] = 20.0;

    for (const auto fraction : { 1, 2, 3, 6, 12, 24, 48 })
    {
        const auto w = 2 * (24 / fraction) + 1;
        const auto smoothed = smoothOverOctaveFraction (spike, fraction);
        SCOPED_TRACE ("1/" + std::to_string (fraction) + " octave");
        EXPECT_NEAR (smoothed[100], 10.0 * std::log10 ((100.0 + w - 1) / w), 1.0e-9);
        EXPECT_NEAR (smoothed[100 + w / 2], 10.0 * std::log10 ((100.0 + w - 1) / w), 1.0e-9);
        EXPECT_NEAR (smoothed[100 + w / 2 + 1], 0.0, 1.0e-9);
    }
}

TEST (Smoothing, KeepsAFlatCurveFlatUpToItsEnds)
{
    const std::vector<double> flat (100, -6.0);

    for (const auto fraction : { 1, 6, 48 })
        for (const auto level : smoothOverOctaveFraction (flat, fraction))
            ASSERT_NEAR (level, -6.0, 1.0e-9);
}

TEST (Resmooth, ReplacesTheSmoothedCurveAndItsFraction)
{
    FrequencyResponse response;
    response.frequenciesHz = logFrequencyGrid ({ 100.0, 1000.0 });
    response.magnitudeDb.assign (response.frequenciesHz.size(), 0.0);
    response.magnitudeDb[80] = 20.0;

    resmooth (response, 3);

    EXPECT_EQ (response.smoothingFraction, 3);
    EXPECT_EQ (response.smoothedMagnitudeDb, smoothOverOctaveFraction (response.magnitudeDb, 3));
}

TEST (FrequencyResponseOf, APureDelayIsFlatWithALinearPhase)
{
    constexpr double fs = 48000.0;
    constexpr int timeZero = 20, delay = 13;

    // In a vector of its own length, copied into the transform, or in one with the room for the
    // transform to run in it.
    for (const auto room : { (size_t) 0, Spectrum::roomFor (200) })
    {
        std::vector<double> pulse;
        pulse.reserve (room);
        pulse.resize (200, 0.0);
        pulse[timeZero + delay] = 0.5;

        const auto response = frequencyResponseOf (std::move (pulse), timeZero, fs, { 20.0, 20000.0 }, 6);

        ASSERT_EQ (response.frequenciesHz.size(), 479u);
        ASSERT_EQ (response.magnitudeDb.size(), 479u);
        ASSERT_EQ (response.phaseRadians.size(), 479u);

        for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
        {
            const auto f = response.frequenciesHz[i];
            ASSERT_NEAR (response.magnitudeDb[i], 20.0 * std::log10 (0.5), 1.0e-9) << f << " Hz, room " << room;
            ASSERT_NEAR (response.smoothedMagnitudeDb[i], 20.0 * std::log10 (0.5), 1.0e-9) << f << " Hz, room " << room;
            ASSERT_NEAR (response.phaseRadians[i], -juce::MathConstants<double>::twoPi * f * delay / fs, 1.0e-6) << f << " Hz, room " << room;
        }
    }
}
} // namespace
