#include "analysis/SweepReference.h"
#include "analysis/Spectrum.h"
#include "output/WavWriter.h"

#include "TestSignals.h"
#include "tests/engine/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
using namespace testSignals;

struct PairCase
{
    const char* name;
    SweepType law;
    BitDepth bitDepth;
};

void PrintTo (const PairCase& c, std::ostream* os) { *os << c.name; }

class ExportedPair : public ::testing::TestWithParam<PairCase>
{
protected:
    /** A sweep with long fades, whose quietest samples a 16-bit file rounds to zero. */
    SweepParameters fadedSweep() const
    {
        auto p = shortSweep (GetParam().law);
        p.fadeInSeconds = 0.1;
        p.fadeOutSeconds = 0.1;
        p.bitDepth = GetParam().bitDepth;
        return p;
    }

    std::pair<juce::File, juce::File> writePair (const SweepParameters& p, const SweepGenerator::Result& generated) const
    {
        const auto sweepFile = scratch / "pair_sweep.wav";
        const auto inverseFile = scratch / "pair_inverse.wav";
        EXPECT_TRUE (writeWavFile (sweepFile, generated.sweep, p.sampleRate, (int) p.bitDepth));
        EXPECT_TRUE (writeWavFile (inverseFile, generated.inverse, p.sampleRate, (int) p.bitDepth));
        return { sweepFile, inverseFile };
    }

    ScratchFolder scratch;
};

TEST_P (ExportedPair, FindsTheActiveSweepWhereItWasGenerated)
{
    const auto p = fadedSweep();
    const Measurement m (p);
    const auto [sweepFile, inverseFile] = writePair (p, m.generated);

    const auto loaded = loadSweepReference (sweepFile, inverseFile, m.reference.law);

    ASSERT_TRUE (loaded.reference) << loaded.error;
    EXPECT_EQ (loaded.reference->activeStart, m.generated.activeStart);
    EXPECT_EQ (loaded.reference->activeLength, m.generated.activeLength);
    EXPECT_EQ (loaded.reference->tailLength(), m.generated.tailLength);
    EXPECT_EQ (loaded.reference->sampleRate, p.sampleRate);
    EXPECT_EQ (loaded.reference->band.lowHz, p.startFrequencyHz);
    EXPECT_EQ (loaded.reference->band.highHz, p.endFrequencyHz);
}

TEST_P (ExportedPair, WithoutALawEstimatesTheBandAndSkipsHarmonics)
{
    const auto p = fadedSweep();
    const Measurement m (p);
    const auto [sweepFile, inverseFile] = writePair (p, m.generated);

    const auto loaded = loadSweepReference (sweepFile, inverseFile);

    ASSERT_TRUE (loaded.reference) << loaded.error;
    const auto& reference = *loaded.reference;
    EXPECT_FALSE (reference.law);

    // The band holds the sweep's energy: it ends where the Tukey fades have brought the level
    // 10 dB down, 0.5 (1 - cos (pi t / fade)) = 10^(-1/2), at the frequencies the law plays then.
    const auto edgeSeconds = std::acos (1.0 - 2.0 * std::sqrt (0.1)) / pi * p.fadeInSeconds;
    const auto& law = *m.reference.law;
    const auto sixthOfAnOctave = std::exp2 (1.0 / 6.0);
    EXPECT_NEAR (std::log2 (reference.band.lowHz / law.frequencyAt (edgeSeconds)), 0.0, std::log2 (sixthOfAnOctave));
    EXPECT_NEAR (std::log2 (reference.band.highHz / law.frequencyAt (law.activeSeconds - edgeSeconds)), 0.0, std::log2 (sixthOfAnOctave));
    EXPECT_EQ (reference.timing.type, p.sweepType);

    const auto result = analyseRecording (delayed (toDoubles (reference.playedSweep()), 480), p.sampleRate, reference, {});
    ASSERT_TRUE (result.analysis) << result.error;
    EXPECT_NEAR (result.analysis->figures.latencySamples, 480.0, 0.05);
    EXPECT_TRUE (result.analysis->distortion.harmonics.empty());
    EXPECT_TRUE (result.analysis->notes.joinIntoString (" ").contains ("law")) << result.analysis->notes.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Formats, ExportedPair,
                          ::testing::Values (PairCase { "exponential PCM16", SweepType::Exponential, BitDepth::Pcm16 },
                                             PairCase { "exponential PCM24", SweepType::Exponential, BitDepth::Pcm24 },
                                             PairCase { "exponential float", SweepType::Exponential, BitDepth::Float32 },
                                             PairCase { "linear PCM16", SweepType::Linear, BitDepth::Pcm16 },
                                             PairCase { "linear float", SweepType::Linear, BitDepth::Float32 }));

TEST (SweepReference, OfAPairThatDoesNotMatchIsRefused)
{
    const Measurement m (shortSweep());
    const auto played = m.played();
    const auto inverse = toDoubles (m.reference.inverseFilter);
    const std::vector<double> tooLong (played.size() + 1, 0.5);

    const struct
    {
        const char* name;
        std::vector<double> sweep, inverse;
        double sampleRate;
        const char* message;
    } cases[] = { { "inverse longer than the sweep", played, tooLong, 48000.0, "no longer than the sweep" },
                  { "silent sweep", std::vector<double> (played.size(), 0.0), inverse, 48000.0, "does not fit the sweep" },
                  { "no rate", played, inverse, 0.0, "sample rate" } };

    for (const auto& c : cases)
    {
        const auto made = makeSweepReference (c.sweep, c.inverse, c.sampleRate, {});
        EXPECT_FALSE (made.reference) << c.name;
        EXPECT_TRUE (made.error.contains (c.message)) << c.name << ": " << made.error;
    }
}

TEST (SweepReference, OfFilesWithDifferentRatesNamesBoth)
{
    ScratchFolder scratch;
    const Measurement m (shortSweep());
    ASSERT_TRUE (writeWavFile (scratch / "a_sweep.wav", m.generated.sweep, 48000.0, 2));
    ASSERT_TRUE (writeWavFile (scratch / "a_inverse.wav", m.generated.inverse, 44100.0, 2));

    const auto loaded = loadSweepReference (scratch / "a_sweep.wav", scratch / "a_inverse.wav");

    EXPECT_FALSE (loaded.reference);
    EXPECT_TRUE (loaded.error.contains ("48000 Hz") && loaded.error.contains ("44100 Hz")) << loaded.error;
}
} // namespace

namespace
{
/** 32-bit floats as glsweep writes them, in the machine's own byte order. */
std::vector<double> readRawFloats (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    std::vector<float> samples (data.getSize() / sizeof (float));
    std::memcpy (samples.data(), data.getData(), samples.size() * sizeof (float));
    return { samples.begin(), samples.end() };
}

/** A sweep and its inverse made by DRC's glsweep, run as a black box: 10 s from 20 Hz to 20 kHz
    at 48 kHz and half full scale, 1 s of silence either side, fades over 5 % and 0.5 % of it. */
class ForeignPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto sweepFile = scratch / "sweep.raw", inverseFile = scratch / "inverse.raw";
        juce::ChildProcess glsweep;

        if (! glsweep.start (juce::StringArray { "glsweep", "48000", "0.5", "20", "20000", "10", "1", "0.05", "0.005",
                                                 sweepFile.getFullPathName(), inverseFile.getFullPathName() }))
            GTEST_SKIP() << "glsweep (Debian's drc package) is not installed: the pair made elsewhere is not tested.";

        glsweep.readAllProcessOutput();
        ASSERT_EQ (glsweep.getExitCode(), 0u);
        sweep = readRawFloats (sweepFile);
        inverse = readRawFloats (inverseFile);
        ASSERT_EQ (sweep.size(), 576000u);
    }

    AnalysisOrError analyse (const SweepReference& reference, DeconvolutionMethod method) const
    {
        AnalysisOptions options;
        options.method = method;
        const auto recording = sum (delayed (sweep, 240), whiteNoise (sweep.size(), dbToGain (-80.0)));
        return analyseRecording (recording, 48000.0, reference, options);
    }

    ScratchFolder scratch;
    std::vector<double> sweep, inverse;
};

TEST_F (ForeignPair, IsDividedOutOverTheBandItsSpectrumShowsAndNoiseIsNotLiftedBeyond)
{
    const auto made = makeSweepReference (sweep, inverse, 48000.0, {});
    ASSERT_TRUE (made.reference) << made.error;
    const auto& reference = *made.reference;
    EXPECT_FALSE (reference.law);
    EXPECT_EQ (reference.timing.type, SweepType::Exponential);
    EXPECT_GE (reference.band.lowHz, 20.0);
    EXPECT_LT (reference.band.lowHz, 30.0);
    EXPECT_GT (reference.band.highHz, 18000.0);
    EXPECT_LE (reference.band.highHz, 20000.0);

    const auto divided = analyse (reference, DeconvolutionMethod::division);
    const auto convolution = analyse (reference, DeconvolutionMethod::inverseFilter);
    ASSERT_TRUE (divided.analysis) << divided.error;
    ASSERT_TRUE (convolution.analysis) << convolution.error;
    const auto& a = *divided.analysis;

    EXPECT_NEAR (a.figures.latencySamples, 240.0, 0.05);
    EXPECT_TRUE (a.warnings.isEmpty()) << a.warnings.joinIntoString ("\n");
    EXPECT_GT (a.figures.peakToNoiseDb, convolution.analysis->figures.peakToNoiseDb - 1.0);

    for (const auto& [f, level] : levelsWithin (a.response, a.response.magnitudeDb, 2.0 * reference.band.lowHz, reference.band.highHz / 2.0))
        ASSERT_NEAR (level, 0.0, 0.05) << f << " Hz";

    // Above the band, where the sweep brings nothing, the division keeps the noise within a few
    // dB of what the plain convolution with the pair's own inverse leaves.
    const auto powerAbove = [&reference] (const ImpulseResponseAnalysis& analysis)
    {
        const std::vector<double> h (analysis.impulseResponse.begin(), analysis.impulseResponse.end());
        return Spectrum (h, analysis.timeZeroIndex, 48000.0).meanPower (reference.band.highHz * 1.05, 23500.0);
    };
    EXPECT_LT (10.0 * std::log10 (powerAbove (a) / powerAbove (*convolution.analysis)), 10.0);
}

TEST (SweepReference, OfNoiseInsteadOfASweepIsRefusedWithItsReason)
{
    const Measurement m (shortSweep());
    // Noise just where the sweep would be.
    const auto& r = m.reference;
    const auto noise = padded (whiteNoise ((size_t) r.activeLength, 0.1), (size_t) r.activeStart, (size_t) r.tailLength());

    const auto made = makeSweepReference (noise, toDoubles (m.reference.inverseFilter), 48000.0, {});

    EXPECT_FALSE (made.reference);
    EXPECT_TRUE (made.error.contains ("neither an exponential nor a linear law")) << made.error;
}
} // namespace
