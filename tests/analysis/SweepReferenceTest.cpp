#include "analysis/SweepReference.h"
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

    const auto result = analyseRecording (delayed (reference.playedSweep, 480), p.sampleRate, reference, {});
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
    const auto& r = m.reference;
    const std::vector<double> tooLong (r.playedSweep.size() + 1, 0.5);

    const struct
    {
        const char* name;
        std::vector<double> sweep, inverse;
        double sampleRate;
        const char* message;
    } cases[] = { { "inverse longer than the sweep", r.playedSweep, tooLong, 48000.0, "no longer than the sweep" },
                  { "silent sweep", std::vector<double> (r.playedSweep.size(), 0.0), r.inverseFilter, 48000.0, "does not fit the sweep" },
                  { "no rate", r.playedSweep, r.inverseFilter, 0.0, "sample rate" } };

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
