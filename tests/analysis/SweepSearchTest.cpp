#include "TestSignals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace testSignals;

std::vector<double> sine (size_t length, double frequencyHz, double amplitude, double sampleRate)
{
    std::vector<double> x (length);

    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * std::sin (2.0 * pi * frequencyHz * (double) i / sampleRate);

    return x;
}

std::vector<double> piece (const std::vector<double>& x, size_t begin, size_t count)
{
    return { x.begin() + (std::ptrdiff_t) begin, x.begin() + (std::ptrdiff_t) (begin + count) };
}

SweepParameters sweepLasting (double seconds, SweepType type = SweepType::Exponential)
{
    auto p = shortSweep (type);
    p.sweepTimeSeconds = seconds;
    return p;
}

/** A known system: a delay of 120 samples, a gain of -6 dB, a second and third harmonic, and
    noise 90 dB below full scale. */
std::vector<double> knownSystem (const std::vector<double>& played)
{
    return sum (polynomial (delayed (played, 120, 0.5), 0.05, 0.02), whiteNoise (played.size(), dbToGain (-90.0)));
}

//==============================================================================
struct NotASweepCase
{
    const char* name;
    std::function<std::vector<double> (const Measurement&)> make;
};

void PrintTo (const NotASweepCase& c, std::ostream* os) { *os << c.name; }

class NotTheSweep : public ::testing::TestWithParam<NotASweepCase>
{
};

TEST_P (NotTheSweep, FailsWithNoSweepFoundInTheChannel)
{
    const Measurement m (shortSweep());
    Recording recording;
    recording.sampleRate = 48000.0;
    recording.numChannelsInFile = 2;
    recording.channelNumbers = { 2 };
    recording.channels = { GetParam().make (m) };
    recording.isFloat = true;
    recording.bitsPerSample = 32;

    const auto result = analyseRecording (recording, 0, m.reference, {});

    EXPECT_FALSE (result.analysis);
    EXPECT_TRUE (result.error.startsWith ("No sweep found in channel 2: ")) << result.error;
}

INSTANTIATE_TEST_SUITE_P (
    Recordings, NotTheSweep,
    ::testing::Values (
        NotASweepCase { "a sweep half as long", [] (const Measurement&) { return Measurement (sweepLasting (0.5)).played(); } },
        NotASweepCase { "a sweep 2 % longer", [] (const Measurement&) { return Measurement (sweepLasting (1.02)).played(); } },
        NotASweepCase { "a linear sweep", [] (const Measurement&) { return Measurement (shortSweep (SweepType::Linear)).played(); } },
        NotASweepCase { "a 1 kHz sine", [] (const Measurement& m) { return sine (m.played().size(), 1000.0, 0.5, 48000.0); } },
        NotASweepCase { "noise only", [] (const Measurement& m) { return whiteNoise (m.played().size(), 0.1); } },
        NotASweepCase { "one sample of the sweep", [] (const Measurement& m) { return piece (m.played(), 30000, 1); } },
        NotASweepCase { "two samples of the sweep", [] (const Measurement& m) { return piece (m.played(), 30000, 2); } },
        NotASweepCase { "ten samples of the sweep", [] (const Measurement& m) { return piece (m.played(), 30000, 10); } },
        NotASweepCase { "the sweep 25 dB under noise", [] (const Measurement& m)
                        { return sum (delayed (m.played(), 0, 0.01), whiteNoise (m.played().size(), 0.1)); } }));

//==============================================================================
/** What another recorder makes of the known system's answer, and where the sweep lies in it. */
struct RecorderCase
{
    const char* name;
    std::function<std::vector<double> (const std::vector<double>& answer)> record;
    int sweepStart; // samples before (negative: after) the recording's first sample that the played buffer began
    double validFromSeconds, validToSeconds; // the stretch of the sweep the recording holds
};

void PrintTo (const RecorderCase& c, std::ostream* os) { *os << c.name; }

class AnotherRecorder : public ::testing::TestWithParam<RecorderCase>
{
};

TEST_P (AnotherRecorder, GivesTheResponseWhereverTheSweepLies)
{
    const auto& c = GetParam();
    const Measurement m (shortSweep());
    const auto answer = knownSystem (m.played());
    const auto synchronised = m.analyse (answer);
    ASSERT_TRUE (synchronised.analysis) << synchronised.error;
    const auto& expected = *synchronised.analysis;

    const auto result = m.analyse (c.record (answer));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;
    const auto latency = 120 + c.sweepStart;
    const auto& law = *m.reference.law;
    const auto isCut = c.validFromSeconds > 0.0 || c.validToSeconds < law.activeSeconds;

    // A response cut to a part of the band is no longer symmetric about its peak.
    EXPECT_NEAR (a.figures.latencySamples, latency, isCut ? 0.1 : 0.05);
    EXPECT_EQ (peakIndexOf (a.impulseResponse) - a.timeZeroIndex, latency);
    if (! isCut)
    {
        EXPECT_NEAR (a.impulseResponse[(size_t) peakIndexOf (a.impulseResponse)], expected.impulseResponse[(size_t) peakIndexOf (expected.impulseResponse)],
                     1.0e-5 * expected.impulseResponse[(size_t) peakIndexOf (expected.impulseResponse)]);
    }

    // The impulse response starts the pre-roll before time zero, or, for a recorder started
    // long before the playback, a quarter of a second more before the response.
    const auto lead = std::clamp (latency, 0, 12000);
    EXPECT_EQ (peakIndexOf (a.impulseResponse), 480 + lead);

    // The band that the recording holds, from the sweep's law.
    const auto validLowHz = law.frequencyAt (c.validFromSeconds), validHighHz = law.frequencyAt (c.validToSeconds);
    EXPECT_NEAR (a.validBand.lowHz, validLowHz, 0.01 * validLowHz);
    EXPECT_NEAR (a.validBand.highHz, validHighHz, 0.01 * validHighHz);
    EXPECT_NEAR (a.response.frequenciesHz.front(), a.validBand.lowHz, 1.0e-9);
    EXPECT_LE (a.response.frequenciesHz.back(), a.validBand.highHz);
    ASSERT_FALSE (a.distortion.frequenciesHz.empty());
    EXPECT_NEAR (a.distortion.frequenciesHz.front(), a.validBand.lowHz, 1.0e-9);
    EXPECT_LE (a.distortion.frequenciesHz.back(), a.validBand.highHz / 2.0);

    for (const auto& curve : a.distortion.harmonics)
        EXPECT_LE (a.distortion.frequenciesHz[curve.levelDb.size() - 1] * curve.order, a.validBand.highHz);

    const auto warnings = a.warnings.joinIntoString ("\n");
    EXPECT_EQ (warnings.contains ("cut at the low end"), c.validFromSeconds > 0.0) << warnings;
    EXPECT_EQ (warnings.contains ("cut at the high end"), c.validToSeconds < law.activeSeconds) << warnings;

    // Where both hold the band, the response is the synchronised one.
    for (size_t i = 0; i < a.response.frequenciesHz.size(); ++i)
    {
        const auto f = a.response.frequenciesHz[i];

        if (f >= 2.0 * a.validBand.lowHz && f <= a.validBand.highHz / 2.0)
        {
            const auto j = (size_t) std::lround (std::log2 (f / expected.response.frequenciesHz.front()) * FrequencyResponse::pointsPerOctave);
            ASSERT_NEAR (a.response.smoothedMagnitudeDb[i], expected.response.smoothedMagnitudeDb[j], 0.2) << f << " Hz";
        }
    }
}

constexpr int rate = 48000;

INSTANTIATE_TEST_SUITE_P (
    Recordings, AnotherRecorder,
    ::testing::Values (
        RecorderCase { "started 3 s early", [] (const auto& x) { return padded (x, 3 * rate, 0); }, 3 * rate, 0.0, 1.0 },
        RecorderCase { "started 100 ms early", [] (const auto& x) { return padded (x, rate / 10, 0); }, rate / 10, 0.0, 1.0 },
        RecorderCase { "a minute of noise either side", [] (const auto& x)
                       { return padded (x, 60 * rate, 60 * rate, whiteNoise (120 * rate + x.size(), dbToGain (-90.0), 99)); }, 60 * rate, 0.0, 1.0 },
        RecorderCase { "started 50 ms into the sweep", [] (const auto& x) { return piece (x, 7200, x.size() - 7200); }, -7200, 0.05 - 120.0 / rate, 1.0 },
        RecorderCase { "stopped half-way through the sweep", [] (const auto& x) { return piece (x, 0, 4800 + 24000); }, 0, 0.0, 0.5 - 120.0 / rate }));

TEST (AnotherRecorder, AResponseThatStandsOutButLessThan20DbAboveTheNoiseFloorIsAnalysedWithAWarning)
{
    // Noise from half-way through the sweep on: all of it reaches the lags of the tail, where
    // the noise floor is measured, and only part of it the lags around the response.
    const Measurement m (shortSweep());
    const auto half = (size_t) (m.reference.activeStart + m.reference.activeLength / 2);
    const auto noise = padded (whiteNoise (m.played().size() - half, 0.0052), half, 0);
    const auto result = m.analyse (sum (delayed (m.played(), 0, 0.001), noise));

    ASSERT_TRUE (result.analysis) << result.error;
    EXPECT_LT (result.analysis->figures.peakToNoiseDb, 20.0);
    EXPECT_NEAR (result.analysis->figures.latencySamples, 0.0, 0.5);
    EXPECT_TRUE (result.analysis->warnings.joinIntoString (" ").contains ("less than 20 dB")) << result.analysis->warnings.joinIntoString ("\n");
}
} // namespace
