#include "analysis/ResponseExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The response of a pure delay: 0 dB, and a phase that lags by 2 pi f delay. */
FrequencyResponse delayResponse (double delaySeconds)
{
    FrequencyResponse response;
    response.frequenciesHz = logFrequencyGrid ({ 100.0, 10000.0 });

    for (const auto hz : response.frequenciesHz)
    {
        response.magnitudeDb.push_back (0.0);
        response.phaseRadians.push_back (-juce::MathConstants<double>::twoPi * hz * delaySeconds);
    }

    return response;
}

juce::StringArray dataLines (const juce::String& text)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (text.trimEnd()))
        if (! line.startsWith ("*"))
            lines.add (line);

    return lines;
}

struct PhaseDelayCase
{
    double delayMs;   // of the system
    double removedMs; // taken out of the phase
    double hz;        // a grid frequency
    double degrees;   // what the file says there
};

class ResponseTextDelayTest : public ::testing::TestWithParam<PhaseDelayCase> {};

TEST_P (ResponseTextDelayTest, TakesTheDelayOutAndWrapsThePhase)
{
    const auto& c = GetParam();
    const auto response = delayResponse (c.delayMs / 1000.0);
    const auto lines = dataLines (frequencyResponseText (response, c.removedMs / 1000.0, {}));
    ASSERT_EQ ((size_t) lines.size(), response.frequenciesHz.size());

    const auto index = std::distance (response.frequenciesHz.begin(),
                                      std::find_if (response.frequenciesHz.begin(), response.frequenciesHz.end(),
                                                    [&c] (double hz) { return std::abs (hz - c.hz) < 1.0e-6; }));
    const auto fields = juce::StringArray::fromTokens (lines[(int) index], " ", "");
    ASSERT_EQ (fields.size(), 3);
    EXPECT_NEAR (fields[0].getDoubleValue(), c.hz, 1.0e-3);
    EXPECT_EQ (fields[1], "0.000");
    EXPECT_NEAR (std::remainder (fields[2].getDoubleValue() - c.degrees, 360.0), 0.0, 0.01);
    EXPECT_LE (std::abs (fields[2].getDoubleValue()), 180.0);
}

INSTANTIATE_TEST_SUITE_P (Delays, ResponseTextDelayTest, ::testing::Values (
    PhaseDelayCase { 2.5, 2.5, 1600.0, 0.0 },     // the delay removed: no phase left
    PhaseDelayCase { 0.25, 0.0, 400.0, -36.0 },   // a tenth of a period late
    PhaseDelayCase { 1.0, 0.0, 800.0, 72.0 },     // 0.8 periods late: -288 degrees, wrapped
    PhaseDelayCase { 0.0, 0.5, 200.0, 36.0 }));   // more taken out than there was: the phase leads

TEST (FrequencyResponseText, StartsWithItsCommentsAndLeavesOutPointsWithoutALevel)
{
    auto response = delayResponse (0.0);
    response.magnitudeDb[3] = -std::numeric_limits<double>::infinity();
    const auto text = frequencyResponseText (response, 0.0, { "program", "units" });

    EXPECT_TRUE (text.startsWith ("* program\n* units\n"));
    EXPECT_EQ ((size_t) dataLines (text).size(), response.frequenciesHz.size() - 1);
}

TEST (EnergyTimeCsv, HasARowPerSampleInMillisecondsFromTimeZero)
{
    EXPECT_EQ (energyTimeCsv ({ 0.0f, 0.5f, -1.0f, 0.1f }, 2, 1000.0),
               "time_ms,level_db\n-2.0000,\n-1.0000,-6.02\n0.0000,0.00\n1.0000,-20.00\n");
}

TEST (DecayCurvesCsv, LeavesACellEmptyPastTheEndOfItsCurve)
{
    BandAcoustics broadband, band;
    broadband.band.name = "broadband";
    broadband.decayCurveDb = { 0.0f, -3.0f, -6.0f };
    band.band.name = "1k";
    band.decayCurveDb = { 0.0f, -4.5f };

    EXPECT_EQ (decayCurvesCsv ({ &broadband, &band }), "time_s,broadband_db,1k_db\n0.000,0.00,0.00\n0.001,-3.00,-4.50\n0.002,-6.00,\n");
}

TEST (DecayCurvesCsv, PutsARoomsBroadbandCurveBeforeItsBands)
{
    RoomAcoustics room;
    room.broadband.band.name = "broadband";
    room.bands.resize (2);
    room.bands[0].band.name = "1k";
    room.bands[1].band.name = "2k";

    EXPECT_TRUE (decayCurvesCsv (room).startsWith ("time_s,broadband_db,1k_db,2k_db\n"));
}
} // namespace
