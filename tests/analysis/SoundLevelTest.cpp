#include "TestSignals.h"

#include "analysis/SoundLevel.h"

#include <gtest/gtest.h>

namespace
{
using namespace testSignals;

constexpr double toneRate = 48000.0;

std::vector<double> sineTone (double frequencyHz, double amplitude, double seconds)
{
    std::vector<double> x ((size_t) (seconds * toneRate));

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin (2.0 * pi * frequencyHz * (double) i / toneRate + 0.3);

    return x;
}

TEST (CalibratorTone, GivesTheLevelAtFullScaleThroughNoiseAndHum)
{
    // A sine of amplitude a reads 20 log10 (a) dBFS; a 94 dB calibrator recorded at -26 dBFS
    // puts full scale at 120 dB SPL, whatever noise and hum lie outside the tone's band.
    const struct
    {
        double frequencyHz, levelDbfs;
    } cases[] = { { 1000.0, -26.0 }, { 997.3, -40.0 }, { 250.0, -12.5 } };

    for (const auto& c : cases)
    {
        const auto recording = sum (sum (sineTone (c.frequencyHz, dbToGain (c.levelDbfs), 2.0), whiteNoise ((size_t) (2.0 * toneRate), dbToGain (c.levelDbfs - 30.0))),
                                    sineTone (50.0, dbToGain (c.levelDbfs - 20.0), 2.0));
        const auto measured = measureCalibratorTone (recording, toneRate, 1.0);

        ASSERT_TRUE (measured.tone) << measured.error;
        EXPECT_NEAR (measured.tone->frequencyHz, c.frequencyHz, 0.5);
        EXPECT_NEAR (splAtFullScale (94.0, measured.tone->levelDbfs), 94.0 - c.levelDbfs, 0.05) << c.frequencyHz << " Hz";
    }
}

TEST (CalibratorTone, RefusesRecordingsWithoutOne)
{
    auto clipped = sineTone (1000.0, 1.5, 2.0);
    for (auto& v : clipped)
        v = std::clamp (v, -1.0, 1.0);

    auto withNaN = sineTone (1000.0, 0.1, 2.0);
    withNaN[100] = std::nan ("");

    const struct
    {
        std::vector<double> recording;
        const char* error;
    } cases[] = {
        { std::vector<double> ((size_t) (2.0 * toneRate), 0.0), "The recording is silent" },
        { clipped, "The recording is clipped (" },
        { whiteNoise ((size_t) (2.0 * toneRate), 0.1), "The recording holds no steady tone" },
        { sum (sineTone (1000.0, 0.1, 2.0), sineTone (3000.0, 0.1, 2.0)), "The recording holds no steady tone" },
        { sineTone (1000.0, 0.1, 0.2), "The recording is too short" },
        { withNaN, "The recording holds NaN or infinite samples." },
    };

    for (const auto& c : cases)
    {
        const auto measured = measureCalibratorTone (c.recording, toneRate, 1.0);
        EXPECT_FALSE (measured.tone);
        EXPECT_TRUE (measured.error.startsWith (c.error)) << measured.error;
    }
}

TEST (SoundLevel, FromSensitivityIsThePressureThatFullScaleStandsFor)
{
    // 50 mV/Pa into an input whose full scale is 1 V RMS: full scale is 20 Pa, 120 dB SPL.
    EXPECT_NEAR (splAtFullScaleFromSensitivity (50.0, 1.0), 120.0, 1.0e-9);
    EXPECT_NEAR (splAtFullScaleFromSensitivity (10.0, 2.0), 20.0 * std::log10 (200.0 / 20.0e-6), 1.0e-9);
}
} // namespace
