#include "analysis/Recording.h"

#include "TestSignals.h"
#include "tests/engine/TestFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using namespace testSignals;

double rmsOf (const std::vector<double>& x)
{
    double sum = 0.0;

    for (const auto v : x)
        sum += v * v;

    return std::sqrt (sum / (double) x.size());
}

TEST (Figures, NoiseFloorIsTheLevelOfTheNoiseAloneAfterDeconvolution)
{
    // A tail long enough for the inverse filter's own sidelobes to fall far below the noise.
    auto p = shortSweep();
    p.postSilenceSeconds = 1.0;
    const Measurement m (p);
    const auto fs = m.parameters.sampleRate;
    const auto noise = whiteNoise (m.played().size(), dbToGain (-60.0));

    for (const auto method : { DeconvolutionMethod::division, DeconvolutionMethod::inverseFilter })
    {
        AnalysisOptions options;
        options.method = method;
        const auto result = m.analyse (sum (m.played(), noise), options);

        // The noise alone, over the tail of the response, where every lag sees a whole sweep.
        const auto tail = m.reference.tailLength();
        const auto noiseResponse = deconvolve (noise, m.reference, method, { tail / 5, tail - tail / 5 });
        const auto expectedDb = 20.0 * std::log10 (rmsOf (noiseResponse));

        ASSERT_TRUE (result.analysis) << result.error;
        const auto& figures = result.analysis->figures;
        SCOPED_TRACE (toString (method));
        EXPECT_NEAR (figures.noiseFloorDb, expectedDb, 1.0);
        EXPECT_NEAR (figures.noiseRegionEndSeconds, tail / fs, 1.0 / fs);
        EXPECT_GT (figures.noiseRegionStartSeconds, 0.0);

        const auto peakDb = 20.0 * std::log10 (std::abs (result.analysis->impulseResponse[(size_t) result.analysis->timeZeroIndex]));
        EXPECT_NEAR (figures.peakToNoiseDb, peakDb - figures.noiseFloorDb, 0.01);
    }
}

TEST (Figures, RecordingPeakIsInDbfs)
{
    const Measurement m (shortSweep());

    for (const auto gainDb : { -20.0, -3.0, 0.0 })
    {
        const auto result = m.analyse (delayed (m.played(), 0, dbToGain (gainDb)));

        ASSERT_TRUE (result.analysis) << result.error;
        EXPECT_NEAR (result.analysis->figures.recordingPeakDbfs, m.parameters.levelDbfs + gainDb, 1.0e-4);
        EXPECT_EQ (result.analysis->figures.clippedSamples, 0);
        EXPECT_FALSE (result.analysis->figures.firstClipSeconds);
    }
}

/** The played sweep 12 dB louder, limited to full scale as a converter would. */
std::vector<double> clipped (const std::vector<double>& x)
{
    auto y = delayed (x, 0, 4.0);

    for (auto& v : y)
        v = std::clamp (v, -1.0, 1.0);

    return y;
}

struct ClipAnswer
{
    int count = 0;
    int first = -1;
};

ClipAnswer samplesBeyondFullScale (const std::vector<double>& x)
{
    ClipAnswer answer;

    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) >= 0.25 && answer.count++ == 0)
            answer.first = (int) i;

    return answer;
}

TEST (Figures, ClippingIsCountedAndWarnedAboutButTheResponseIsMade)
{
    const Measurement m (shortSweep());
    const auto expected = samplesBeyondFullScale (m.played());
    ASSERT_GT (expected.count, 1000);

    const auto result = m.analyse (clipped (m.played()));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& figures = result.analysis->figures;
    EXPECT_EQ (figures.clippedSamples, expected.count);
    ASSERT_TRUE (figures.firstClipSeconds);
    EXPECT_DOUBLE_EQ (*figures.firstClipSeconds, expected.first / m.parameters.sampleRate);
    EXPECT_NEAR (figures.recordingPeakDbfs, 0.0, 1.0e-9);
    EXPECT_TRUE (result.analysis->warnings.joinIntoString (" ").contains ("full scale"));
    EXPECT_FALSE (result.analysis->impulseResponse.empty());
}

TEST (Figures, ClippingOfA16BitFileCountsTheLargestCode)
{
    ScratchFolder scratch;
    const Measurement m (shortSweep());
    const auto file = scratch / "clipped.wav";
    ASSERT_TRUE (writeWav (file, { clipped (m.played()) }, m.parameters.sampleRate, 16));
    const auto recording = readRecording (file);
    ASSERT_TRUE (recording.recording) << recording.error;

    const auto result = analyseRecording (*recording.recording, 0, m.reference, {});

    // Every sample past full scale lands on the largest code, and a few just below it round up
    // to it; a clip level of 1.0 would find none of them, as 16 bits stop at 32767 / 32768.
    ASSERT_TRUE (result.analysis) << result.error;
    const auto beyond = samplesBeyondFullScale (m.played()).count;
    EXPECT_GE (result.analysis->figures.clippedSamples, beyond);
    EXPECT_LE (result.analysis->figures.clippedSamples, beyond + beyond / 100);
}

TEST (Figures, ARecordingCutShortIsWarnedAboutButTheResponseIsMade)
{
    const Measurement m (shortSweep());
    const auto& r = m.reference;
    auto recording = m.played();
    recording.resize ((size_t) (r.activeStart + r.activeLength + r.tailLength() / 2));

    const auto result = m.analyse (recording);

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;
    EXPECT_TRUE (a.figures.responseCut);
    EXPECT_TRUE (a.warnings.joinIntoString (" ").contains ("the response is cut")) << a.warnings.joinIntoString ("\n");
    EXPECT_EQ (a.validBand.highHz, m.parameters.endFrequencyHz);
    EXPECT_NEAR (a.figures.latencySamples, 0.0, 0.5);
    EXPECT_GT (a.impulseResponse.size(), (size_t) a.timeZeroIndex);
}

TEST (Figures, AWholeRecordingIsNotCut)
{
    const Measurement m (shortSweep());

    const auto result = m.analyse (m.played());

    ASSERT_TRUE (result.analysis) << result.error;
    EXPECT_FALSE (result.analysis->figures.responseCut);
    EXPECT_EQ (result.analysis->impulseResponse.size(), (size_t) (result.analysis->timeZeroIndex + m.reference.tailLength()));
}

//==============================================================================
struct BadRecording
{
    const char* name;
    std::function<std::vector<double> (const std::vector<double>&)> make;
    double sampleRate;
    std::vector<const char*> messageFragments;
};

void PrintTo (const BadRecording& b, std::ostream* os) { *os << b.name; }

class BadRecordings : public ::testing::TestWithParam<BadRecording>
{
};

std::vector<double> withSampleAt (std::vector<double> x, size_t index, double value)
{
    x[index] = value;
    return x;
}

TEST_P (BadRecordings, FailWithAMessageThatSaysWhy)
{
    const auto& c = GetParam();
    const Measurement m (shortSweep());

    const auto result = analyseRecording (c.make (m.played()), c.sampleRate, m.reference, {});

    EXPECT_FALSE (result.analysis);

    for (const auto* fragment : c.messageFragments)
        EXPECT_TRUE (result.error.contains (fragment)) << result.error;
}

INSTANTIATE_TEST_SUITE_P (
    Recordings, BadRecordings,
    ::testing::Values (
        BadRecording { "silent", [] (const auto& x) { return std::vector<double> (x.size(), 0.0); }, 48000.0, { "no signal" } },
        BadRecording { "empty", [] (const auto&) { return std::vector<double>(); }, 48000.0, { "no samples" } },
        BadRecording { "NaN", [] (const auto& x) { return withSampleAt (x, 100, std::numeric_limits<double>::quiet_NaN()); }, 48000.0, { "NaN sample (sample 100)" } },
        BadRecording { "infinite", [] (const auto& x) { return withSampleAt (x, 7, -std::numeric_limits<double>::infinity()); }, 48000.0, { "infinite sample (sample 7)" } },
        BadRecording { "other rate", [] (const auto& x) { return x; }, 44100.0, { "44100 Hz", "48000 Hz" } }));

//==============================================================================
TEST (Figures, EachChannelOfAStereoFileIsAnalysedOnItsOwn)
{
    ScratchFolder scratch;
    const Measurement m (shortSweep());
    const auto file = scratch / "stereo.wav";
    ASSERT_TRUE (writeWav (file, { delayed (m.played(), 100), delayed (m.played(), 300, 0.5) }, m.parameters.sampleRate));

    const auto second = readRecording (file, 2);
    ASSERT_TRUE (second.recording) << second.error;
    const auto alone = analyseRecording (*second.recording, 0, m.reference, {});
    ASSERT_TRUE (alone.analysis) << alone.error;
    EXPECT_NEAR (alone.analysis->figures.latencySamples, 300.0, 0.05);

    const auto both = readRecording (file, allChannels);
    ASSERT_TRUE (both.recording) << both.error;
    const std::pair<double, double> expected[] = { { 100.0, 0.0 }, { 300.0, -6.0206 } };

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto result = analyseRecording (*both.recording, channel, m.reference, {});
        ASSERT_TRUE (result.analysis) << result.error;
        EXPECT_NEAR (result.analysis->figures.latencySamples, expected[channel].first, 0.05);
        EXPECT_NEAR (result.analysis->response.magnitudeDb[100], expected[channel].second, 0.05);
    }

    EXPECT_TRUE (analyseRecording (*both.recording, 2, m.reference, {}).error.contains ("no channel at index 2"));
}
} // namespace
