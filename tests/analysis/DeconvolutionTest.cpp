#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace testSignals;

/** Every level of the curve within [2 f1, f2 / 2] lies within tolerance of expectedDb. */
void expectFlat (const FrequencyResponse& response, const std::vector<double>& levelsDb, const SweepParameters& p,
                 double expectedDb, double toleranceDb)
{
    const auto levels = levelsWithin (response, levelsDb, 2.0 * p.startFrequencyHz, p.endFrequencyHz / 2.0);
    ASSERT_GT (levels.size(), 100u);

    for (const auto& [f, level] : levels)
        ASSERT_NEAR (level, expectedDb, toleranceDb) << f << " Hz";
}

constexpr auto exponential = SweepType::Exponential;
constexpr auto linear = SweepType::Linear;
constexpr auto division = DeconvolutionMethod::division;
constexpr auto inverseFilter = DeconvolutionMethod::inverseFilter;

//==============================================================================
struct IdentityCase
{
    const char* name;
    SweepType law;
    double sampleRate;
    DeconvolutionMethod method;
    bool pcm24;
};

void PrintTo (const IdentityCase& c, std::ostream* os) { *os << c.name; }

class Identity : public ::testing::TestWithParam<IdentityCase>
{
};

TEST_P (Identity, IsAUnitPulseAtTimeZeroAndFlatInBand)
{
    const auto c = GetParam();
    auto p = shortSweep (c.law, c.sampleRate);
    p.endFrequencyHz = std::min (20000.0, c.sampleRate * 0.45);

    // A linear sweep resolves frequency only to about sqrt (its rate in Hz/s), 140 Hz here:
    // that much above its start its spectrum still ripples, which the inverse filter keeps.
    if (c.law == linear)
        p.startFrequencyHz = 500.0;
    const Measurement m (p);
    const auto recording = c.pcm24 ? quantisedTo24Bits (m.played()) : m.played();

    AnalysisOptions options;
    options.method = c.method;
    options.smoothingFraction = 3;
    const auto result = m.analyse (recording, options);

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;
    EXPECT_EQ (peakIndexOf (a.impulseResponse), a.timeZeroIndex);
    EXPECT_NEAR (a.figures.latencySamples, 0.0, 0.05);
    EXPECT_EQ (a.timeZeroIndex, juce::roundToInt (0.01 * c.sampleRate));

    // A unit pulse band-limited to [f1, f2] peaks at 2 (f2 - f1) / fs; the regularisation's
    // transitions widen the band by at most half an octave either side.
    const auto f1 = p.startFrequencyHz, f2 = p.endFrequencyHz;
    EXPECT_GT (a.impulseResponse[(size_t) a.timeZeroIndex], 0.95 * 2.0 * (f2 - f1) / c.sampleRate);
    EXPECT_LT (a.impulseResponse[(size_t) a.timeZeroIndex], 2.0 * (f2 * std::sqrt (2.0) - f1 / std::sqrt (2.0)) / c.sampleRate);

    if (c.method == DeconvolutionMethod::division)
        expectFlat (a.response, a.response.magnitudeDb, p, 0.0, 0.05);
    else
        expectFlat (a.response, a.response.smoothedMagnitudeDb, p, 0.0, 0.1);

    EXPECT_TRUE (a.warnings.isEmpty()) << a.warnings.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Sweeps, Identity,
                          ::testing::Values (IdentityCase { "exponential 48k division float", exponential, 48000.0, division, false },
                                             IdentityCase { "exponential 48k division PCM24", exponential, 48000.0, division, true },
                                             IdentityCase { "exponential 48k inverse filter float", exponential, 48000.0, inverseFilter, false },
                                             IdentityCase { "exponential 48k inverse filter PCM24", exponential, 48000.0, inverseFilter, true },
                                             IdentityCase { "linear 48k division PCM24", linear, 48000.0, division, true },
                                             IdentityCase { "linear 48k inverse filter float", linear, 48000.0, inverseFilter, false },
                                             IdentityCase { "exponential 44.1k division", exponential, 44100.0, division, false },
                                             IdentityCase { "linear 44.1k inverse filter", linear, 44100.0, inverseFilter, true },
                                             IdentityCase { "exponential 192k division PCM24", exponential, 192000.0, division, true },
                                             IdentityCase { "exponential 192k inverse filter", exponential, 192000.0, inverseFilter, false },
                                             IdentityCase { "linear 192k division", linear, 192000.0, division, false }));

//==============================================================================
struct DelayCase
{
    int delay;
    double gainDb;
};

void PrintTo (const DelayCase& c, std::ostream* os) { *os << c.delay << " samples, " << c.gainDb << " dB"; }

class DelayAndGain : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P (DelayAndGain, PutThePeakAtTheDelayAndTheLevelAtTheGain)
{
    const auto c = GetParam();
    const Measurement m (shortSweep());

    const auto result = m.analyse (delayed (m.played(), c.delay, dbToGain (c.gainDb)));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;
    EXPECT_EQ (peakIndexOf (a.impulseResponse) - a.timeZeroIndex, c.delay);
    EXPECT_NEAR (a.figures.latencySamples, c.delay, 0.05);
    EXPECT_NEAR (a.figures.latencyMs, c.delay / 48.0, 0.05 / 48.0);
    expectFlat (a.response, a.response.magnitudeDb, m.parameters, c.gainDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Systems, DelayAndGain,
                          ::testing::ValuesIn ([] {
                              std::vector<DelayCase> cases;
                              for (const auto delay : { 0, 1, 480, 12345 })
                                  for (const auto gainDb : { -20.0, 0.0, 6.0 })
                                      cases.push_back ({ delay, gainDb });
                              return cases;
                          }()));

TEST (Latency, OfAFractionalDelayIsFoundBetweenSamples)
{
    const Measurement m (shortSweep());

    for (const auto method : { division, inverseFilter })
    {
        AnalysisOptions options;
        options.method = method;
        const auto result = m.analyse (fractionallyDelayed (m.played(), 100.5), options);

        ASSERT_TRUE (result.analysis) << result.error;
        EXPECT_NEAR (result.analysis->figures.latencySamples, 100.5, 0.05) << toString (method);
    }
}

TEST (FrequencyResponse, OfAPeakingBiquadMatchesItsTransferFunction)
{
    const Measurement m (shortSweep());
    const PeakingBiquad biquad (1000.0, 6.0, 2.0, m.parameters.sampleRate);

    const auto result = m.analyse (biquad.process (m.played()));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& response = result.analysis->response;
    const auto levels = levelsWithin (response, response.magnitudeDb, 100.0, 3500.0);
    ASSERT_GT (levels.size(), 200u);

    for (const auto& [f, level] : levels)
        ASSERT_NEAR (level, biquad.magnitudeDb (f), 0.1) << f << " Hz";
}

TEST (Deconvolve, WithTheInverseFilterIsTheLinearConvolutionWithIt)
{
    auto p = shortSweep (exponential, 8000.0);
    p.startFrequencyHz = 100.0;
    p.endFrequencyHz = 3000.0;
    p.sweepTimeSeconds = 0.25;
    p.preSilenceSeconds = 0.05;
    p.postSilenceSeconds = 0.1;
    const Measurement m (p);
    const auto& inverse = m.reference.inverseFilter;
    const auto recording = sum (delayed (m.played(), 37), whiteNoise (m.played().size(), 0.1));

    // Every lag of the full linear convolution, and a few beyond it at either end.
    const auto offset = m.reference.activeStart + m.reference.activeLength - 1;
    const auto fullLength = (int) (recording.size() + inverse.size()) - 1;
    const LagRange lags { -offset - 5, fullLength + 10 };
    const auto h = deconvolve (recording, m.reference, inverseFilter, lags);

    std::vector<double> direct ((size_t) lags.count, 0.0);

    for (int j = 0; j < fullLength; ++j)
        for (int k = std::max (0, j - (int) recording.size() + 1); k <= std::min (j, (int) inverse.size() - 1); ++k)
            direct[(size_t) j + 5] += recording[(size_t) (j - k)] * inverse[(size_t) k];

    // The same up to the normalisation, which the identity tests check.
    const auto scale = direct[(size_t) (offset + 5 + 37)] / h[(size_t) (offset + 5 + 37)];
    const auto largest = std::abs (direct[(size_t) (offset + 5 + 37)]);

    for (size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR (h[i] * scale, direct[i], 1.0e-9 * largest) << "lag " << lags.firstLag + (int) i;
}

TEST (Analysis, KeepsThePreRollAndLengthAskedFor)
{
    const Measurement m (shortSweep());
    const auto& r = m.reference;
    auto longer = m.played();
    longer.resize (longer.size() + 24000, 0.0);

    const struct
    {
        const char* name;
        const std::vector<double>& recording;
        double preRollSeconds;
        std::optional<double> lengthSeconds;
        int expectedPreRoll, expectedLength;
    } cases[] = { { "defaults", m.played(), 0.01, {}, 480, r.tailLength() },
                  { "longer recording", longer, 0.01, {}, 480, r.tailLength() },
                  { "no pre-roll", m.played(), 0.0, {}, 0, r.tailLength() },
                  { "given length", m.played(), 0.002, 0.05, 96, 2400 },
                  { "length beyond the recording", m.played(), 0.01, 100.0, 480, (int) m.played().size() - r.activeStart } };

    for (const auto& c : cases)
    {
        AnalysisOptions options;
        options.preRollSeconds = c.preRollSeconds;
        options.lengthSeconds = c.lengthSeconds;
        const auto result = m.analyse (c.recording, options);

        ASSERT_TRUE (result.analysis) << c.name << ": " << result.error;
        EXPECT_EQ (result.analysis->timeZeroIndex, c.expectedPreRoll) << c.name;
        EXPECT_EQ (result.analysis->impulseResponse.size(), (size_t) (c.expectedPreRoll + c.expectedLength)) << c.name;
        EXPECT_EQ (peakIndexOf (result.analysis->impulseResponse), c.expectedPreRoll) << c.name;
    }
}

TEST (Analysis, ReportsProgressUpToTheEnd)
{
    const Measurement m (shortSweep());
    std::vector<double> steps;

    const auto result = analyseRecording (m.played(), 48000.0, m.reference, {}, [&] (double done) { steps.push_back (done); });

    ASSERT_TRUE (result.analysis) << result.error;
    ASSERT_GE (steps.size(), 3u);
    EXPECT_TRUE (std::is_sorted (steps.begin(), steps.end()));
    EXPECT_GE (steps.front(), 0.0);
    EXPECT_EQ (steps.back(), 1.0);
}

TEST (DeconvolutionMethod, NamesReadBack)
{
    for (const auto method : { division, inverseFilter })
        EXPECT_EQ (deconvolutionMethodFromString (toString (method)), method);

    EXPECT_EQ (deconvolutionMethodFromString ("Inverse-Filter"), inverseFilter);
    EXPECT_FALSE (deconvolutionMethodFromString ("wiener"));
}
} // namespace
