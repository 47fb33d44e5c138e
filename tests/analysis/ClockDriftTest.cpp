#include "analysis/ClockDrift.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
using namespace testSignals;

/** The sweep of the drift targets: 10 s from 20 Hz to 20 kHz at 48 kHz. */
SweepParameters tenSecondSweep()
{
    SweepParameters p;
    p.sampleRate = 48000.0;
    p.startFrequencyHz = 20.0;
    p.endFrequencyHz = 20000.0;
    p.sweepTimeSeconds = 10.0;
    p.preSilenceSeconds = 0.5;
    p.postSilenceSeconds = 1.0;
    p.levelDbfs = -6.0;
    return p;
}

/** A known system: a delay of 240 samples, -6 dB, a second and a third harmonic and noise
    80 dB below full scale. */
std::vector<double> driftingSystem (const std::vector<double>& played)
{
    return sum (polynomial (delayed (played, 240, 0.5), 0.05, 0.02), whiteNoise (played.size(), 1.0e-4));
}

AnalysisOptions withDrift (DriftSetting::Mode mode, double ppm = 0.0)
{
    AnalysisOptions options;
    options.drift = { mode, ppm };
    return options;
}

double largestDifferenceDb (const FrequencyResponse& a, const FrequencyResponse& b, double lowHz, double highHz)
{
    double largest = 0.0;

    for (size_t i = 0; i < a.frequenciesHz.size() && i < b.frequenciesHz.size(); ++i)
        if (a.frequenciesHz[i] >= lowHz && a.frequenciesHz[i] <= highHz)
            largest = std::max (largest, std::abs (a.magnitudeDb[i] - b.magnitudeDb[i]));

    return largest;
}

class TenSecondSweep : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        m = std::make_unique<Measurement> (tenSecondSweep());
        answer = std::make_unique<std::vector<double>> (driftingSystem (m->played()));
        const auto result = m->analyse (*answer);
        ASSERT_TRUE (result.analysis) << result.error;
        undrifted = std::make_unique<ImpulseResponseAnalysis> (*result.analysis);
    }

    static void TearDownTestSuite()
    {
        m.reset();
        answer.reset();
        undrifted.reset();
    }

    static double peakOf (const ImpulseResponseAnalysis& a) { return std::abs (a.impulseResponse[(size_t) peakIndexOf (a.impulseResponse)]); }

    static inline std::unique_ptr<Measurement> m;
    static inline std::unique_ptr<std::vector<double>> answer;
    static inline std::unique_ptr<ImpulseResponseAnalysis> undrifted;
};

TEST_F (TenSecondSweep, WithoutDriftNothingIsCorrectedAndTheDriftReadsZero)
{
    const auto& figures = undrifted->figures;
    ASSERT_TRUE (figures.clockDriftPpm);
    EXPECT_NEAR (*figures.clockDriftPpm, 0.0, std::max (0.05, 3.0 * figures.clockDriftUncertaintyPpm));
    EXPECT_EQ (figures.driftCorrectionPpm, 0.0);
    EXPECT_NEAR (figures.latencySamples, 240.0, 0.05);
}

TEST_F (TenSecondSweep, ADriftIsFoundAndCorrected)
{
    for (const auto ppm : { 100.0, 20.0, -100.0 })
    {
        SCOPED_TRACE (juce::String (ppm) + " ppm");
        const auto drifted = onFastClock (*answer, ppm);

        const auto result = m->analyse (drifted);

        ASSERT_TRUE (result.analysis) << result.error;
        const auto& a = *result.analysis;
        ASSERT_TRUE (a.figures.clockDriftPpm);
        EXPECT_NEAR (*a.figures.clockDriftPpm, ppm, 2.0);
        EXPECT_NEAR (a.figures.driftCorrectionPpm, ppm, 2.0);
        EXPECT_LT (largestDifferenceDb (a.response, undrifted->response, 40.0, 10000.0), 0.2);
        EXPECT_EQ (peakIndexOf (a.impulseResponse), peakIndexOf (undrifted->impulseResponse));
        EXPECT_NEAR (a.figures.peakToNoiseDb, undrifted->figures.peakToNoiseDb, 1.0);
        EXPECT_NEAR (a.figures.latencySamples, 240.0, 0.05);
        EXPECT_TRUE (a.notes.joinIntoString (" ").contains ("resampled")) << a.notes.joinIntoString ("\n");
    }
}

TEST_F (TenSecondSweep, ADriftLeftUncorrectedSmearsTheResponseAndIsWarnedAbout)
{
    const auto drifted = onFastClock (*answer, 20.0);

    const auto off = m->analyse (drifted, withDrift (DriftSetting::Mode::off));
    const auto given = m->analyse (drifted, withDrift (DriftSetting::Mode::given, 20.0));

    ASSERT_TRUE (off.analysis) << off.error;
    EXPECT_EQ (off.analysis->figures.driftCorrectionPpm, 0.0);
    EXPECT_NEAR (off.analysis->figures.clockDriftPpm.value_or (0.0), 20.0, 2.0);
    EXPECT_LT (toDb (peakOf (*off.analysis) / peakOf (*undrifted)), -3.0);
    EXPECT_TRUE (off.analysis->warnings.joinIntoString (" ").contains ("correction is off"));

    ASSERT_TRUE (given.analysis) << given.error;
    EXPECT_EQ (given.analysis->figures.driftCorrectionPpm, 20.0);
    EXPECT_NEAR (toDb (peakOf (*given.analysis) / peakOf (*undrifted)), 0.0, 0.01);
}

TEST_F (TenSecondSweep, ADriftTooSmallToCorrectLeavesTheResponseAsItIs)
{
    // The threshold: the top of the band moves by 2 % of its period over the sweep.
    const auto threshold = 1.0e6 * 0.02 / (20000.0 * 10.0);
    const auto drifted = onFastClock (*answer, 0.9 * threshold);

    const auto result = m->analyse (drifted);

    ASSERT_TRUE (result.analysis) << result.error;
    EXPECT_EQ (result.analysis->figures.driftCorrectionPpm, 0.0);
    EXPECT_NEAR (toDb (peakOf (*result.analysis) / peakOf (*undrifted)), 0.0, 0.05);
    EXPECT_NEAR (result.analysis->figures.latencySamples, 240.0, 0.05);
}

/** A recording of one channel, as read from a float file. */
Recording oneChannel (std::vector<double> samples)
{
    Recording recording;
    recording.sampleRate = 48000.0;
    recording.numChannelsInFile = 1;
    recording.channelNumbers = { 1 };
    recording.channels.push_back (std::move (samples));
    recording.isFloat = true;
    recording.bitsPerSample = 32;
    return recording;
}

/** The samples in a vector that has the room for their deconvolution in place. */
std::vector<double> withRoomToDeconvolve (const std::vector<double>& samples)
{
    std::vector<double> roomy;
    roomy.reserve ((size_t) deconvolutionRoomFor ((juce::int64) samples.size()));
    roomy.assign (samples.begin(), samples.end());
    return roomy;
}

TEST_F (TenSecondSweep, AChannelGivenUpGivesTheSameAnalysisAndIsReadAgainOnlyForACorrection)
{
    for (const auto ppm : { 0.0, 50.0 })
    {
        const auto samples = ppm == 0.0 ? *answer : onFastClock (*answer, ppm);
        const auto kept = analyseRecording (oneChannel (samples), 0, m->reference, {});
        ASSERT_TRUE (kept.analysis) << kept.error;

        // Copied into the transform, or transformed in its own memory where it has the room.
        for (const auto roomy : { false, true })
        {
            auto recording = oneChannel (roomy ? withRoomToDeconvolve (samples) : samples);
            const auto* memory = recording.channels.front().data();
            int readings = 0;
            const auto given = analyseReleasingChannel (recording, 0, m->reference, {}, [&]
            {
                ++readings;
                return samples;
            });

            ASSERT_TRUE (given.analysis) << given.error;
            EXPECT_EQ (readings, ppm == 0.0 ? 0 : 1) << ppm;
            EXPECT_EQ (given.analysis->impulseResponse, kept.analysis->impulseResponse) << ppm << " " << roomy;
            EXPECT_EQ (given.analysis->figures.driftCorrectionPpm, kept.analysis->figures.driftCorrectionPpm) << ppm;

            // Given up: as long as before and where it was, but its memory went back, so nearly
            // all of it reads as zeros.
            const auto& channel = recording.channels.front();
            ASSERT_EQ (channel.size(), samples.size());
            EXPECT_EQ (channel.data(), memory);
            EXPECT_GT ((double) std::count (channel.begin(), channel.end(), 0.0), 0.99 * (double) channel.size()) << ppm << " " << roomy;
        }
    }
}

TEST (ClockDrift, OfALinearSweepIsFoundAndCorrected)
{
    // A linear sweep plays f at T (f - f1) / (f2 - f1): the drift's lever is t + f T / (f2 - f1).
    auto p = tenSecondSweep();
    p.sweepType = SweepType::Linear;
    p.startFrequencyHz = 100.0;
    p.sweepTimeSeconds = 2.0;
    p.fadeInSeconds = 0.001;
    const Measurement m (p);
    const auto answer = driftingSystem (m.played());
    const auto undrifted = m.analyse (answer);
    ASSERT_TRUE (undrifted.analysis) << undrifted.error;

    const auto result = m.analyse (onFastClock (answer, 100.0));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;
    ASSERT_TRUE (a.figures.clockDriftPpm);
    EXPECT_NEAR (*a.figures.clockDriftPpm, 100.0, 2.0);
    EXPECT_NEAR (a.figures.driftCorrectionPpm, 100.0, 2.0);
    EXPECT_EQ (peakIndexOf (a.impulseResponse), peakIndexOf (undrifted.analysis->impulseResponse));
    EXPECT_NEAR (a.figures.peakToNoiseDb, undrifted.analysis->figures.peakToNoiseDb, 1.0);
}

TEST (ClockDrift, OfASystemWhoseDelayChangesWithFrequencyIsNotTakenForADrift)
{
    // A resonance delays its band by many samples: the drift read from the response errs, but
    // the error the estimate states covers it, so that nothing is corrected.
    const Measurement m (tenSecondSweep());
    const PeakingBiquad biquad (1000.0, 6.0, 2.0, 48000.0);

    const auto result = m.analyse (biquad.process (delayed (m.played(), 240)));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& figures = result.analysis->figures;
    ASSERT_TRUE (figures.clockDriftPpm);
    EXPECT_LT (std::abs (*figures.clockDriftPpm), 3.0 * figures.clockDriftUncertaintyPpm);
    EXPECT_EQ (figures.driftCorrectionPpm, 0.0);
}

TEST (ClockDrift, OnThePlayersClockUndoesAStretch)
{
    const Measurement m (shortSweep());
    const auto answer = delayed (m.played(), 300);

    const auto restored = onPlayersClock (onFastClock (answer, 500.0), 500.0);

    ASSERT_NEAR ((double) restored.size(), (double) answer.size(), 1.0);
    double largestError = 0.0;

    // Up to 10 ms before the sweep's abrupt end, whose spectrum reaches beyond the resampler's band.
    const auto end = (size_t) (m.reference.activeStart + m.reference.activeLength + 300 - 480);

    for (size_t i = 0; i < end; ++i)
        largestError = std::max (largestError, std::abs (restored[i] - answer[i]));

    EXPECT_LT (largestError, 1.0e-4);
}

TEST (DriftSetting, IsReadFromText)
{
    using Mode = DriftSetting::Mode;
    const struct
    {
        const char* text;
        std::optional<Mode> mode;
        double ppm;
    } cases[] = { { "auto", Mode::automatic, 0.0 }, { "OFF", Mode::off, 0.0 },      { "100", Mode::given, 100.0 },
                  { "-20.5", Mode::given, -20.5 },  { "35ppm", Mode::given, 35.0 }, { " 7 PPM ", Mode::given, 7.0 },
                  { "1000", Mode::given, 1000.0 },  { "1001", {}, 0.0 },            { "ppm", {}, 0.0 },
                  { "1-2", {}, 0.0 },               { "nan", {}, 0.0 },             { "", {}, 0.0 } };

    for (const auto& c : cases)
    {
        const auto setting = driftSettingFromString (c.text);
        ASSERT_EQ (setting.has_value(), c.mode.has_value()) << c.text;

        if (setting)
        {
            EXPECT_EQ (setting->mode, *c.mode) << c.text;
            EXPECT_EQ (setting->ppm, c.ppm) << c.text;
        }
    }
}
} // namespace

namespace
{
/** A file of two channels, as a recorder that also took the player's electrical output makes it. */
Recording twoChannels (std::vector<double> measured, std::vector<double> loopback)
{
    Recording recording;
    recording.sampleRate = 48000.0;
    recording.numChannelsInFile = 2;
    recording.channelNumbers = { 1, 2 };
    recording.channels = { std::move (measured), std::move (loopback) };
    recording.isFloat = true;
    recording.bitsPerSample = 32;
    return recording;
}

TEST (Loopback, OfAFileRecordingGivesTimeZeroAndTheClock)
{
    // The recorder started 0.7 s before the player and runs 100 ppm fast; the player's output
    // reaches the loopback input after 37 samples and the microphone 240 samples later still,
    // through a resonance that keeps the response itself from telling the drift.
    const Measurement m (shortSweep());
    const PeakingBiquad biquad (1000.0, 6.0, 2.0, 48000.0);
    const auto start = (size_t) (0.7 * 48000.0);
    const auto loopback = onFastClock (padded (delayed (m.played(), 37), start, 0), 100.0);
    const auto measured = onFastClock (padded (biquad.process (delayed (m.played(), 37 + 240)), start, 0), 100.0);
    const auto recording = twoChannels (measured, loopback);

    AnalysisOptions options;
    options.loopbackChannel = 2;
    const auto result = analyseRecording (recording, 0, m.reference, options);

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& figures = result.analysis->figures;
    ASSERT_TRUE (figures.clockDriftPpm);
    EXPECT_NEAR (*figures.clockDriftPpm, 100.0, 0.5);
    EXPECT_NEAR (figures.driftCorrectionPpm, *figures.clockDriftPpm, 1.0e-9);

    // Time zero lies on the loopback's peak, to the sample.
    EXPECT_NEAR (figures.latencySamples, 240.0, 0.5);

    // Without it, the response alone cannot tell the drift from the resonance's delay.
    const auto withoutLoopback = analyseRecording (recording, 0, m.reference, {});
    ASSERT_TRUE (withoutLoopback.analysis) << withoutLoopback.error;
    EXPECT_EQ (withoutLoopback.analysis->figures.driftCorrectionPpm, 0.0);
}

TEST (Loopback, ThatIsMissingOrTheChannelItselfIsRefused)
{
    const Measurement m (shortSweep());
    const auto recording = twoChannels (m.played(), m.played());

    AnalysisOptions options;
    options.loopbackChannel = 3;
    EXPECT_TRUE (analyseRecording (recording, 0, m.reference, options).error.contains ("loopback channel 3 is not among")) << analyseRecording (recording, 0, m.reference, options).error;

    options.loopbackChannel = 1;
    EXPECT_TRUE (analyseRecording (recording, 0, m.reference, options).error.contains ("is the loopback channel"));

    options.loopbackChannel = 2;
    const auto silent = twoChannels (m.played(), std::vector<double> (m.played().size(), 0.0));
    const auto result = analyseRecording (silent, 0, m.reference, options);
    EXPECT_TRUE (result.error.startsWith ("The loopback channel gives no time zero: ")) << result.error;
}
} // namespace
