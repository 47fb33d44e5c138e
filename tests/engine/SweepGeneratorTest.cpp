#include "synthesis/ParallelSlices.h"
#include "synthesis/SweepGenerator.h"


#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
SweepParameters withoutFades (SweepParameters p = {})
{
    p.fadeInSeconds = 0.0;
    p.fadeOutSeconds = 0.0;
    return p;
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    const auto r = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (0), b.getNumSamples());
    return std::max (std::abs (r.getStart()), std::abs (r.getEnd()));
}

void expectInvariants (const SweepParameters& p, const SweepGenerator::Result& r)
{
    const int pre = juce::roundToInt (p.sampleRate * p.preSilenceSeconds);
    const int count = juce::roundToInt (p.sampleRate * p.sweepTimeSeconds);
    const int post = juce::roundToInt (p.sampleRate * p.postSilenceSeconds);

    EXPECT_EQ (r.sweep.getNumChannels(), 1);
    EXPECT_EQ (r.inverse.getNumChannels(), 1);
    EXPECT_EQ (r.sweep.getNumSamples(), pre + count + post);
    EXPECT_EQ (r.activeStart, pre);
    EXPECT_EQ (r.activeStart + r.activeLength + r.tailLength, r.sweep.getNumSamples());
    EXPECT_EQ (r.inverse.getNumSamples(), r.activeLength);
    EXPECT_GE (r.activeLength, 1);
    EXPECT_GE (count - r.activeLength, 0);
    EXPECT_LE (count - r.activeLength, count - 1);

    const float* x = r.sweep.getReadPointer (0);
    for (int i = 0; i < pre; ++i)
        ASSERT_EQ (x[i], 0.0f) << i;
    for (int i = r.activeStart + r.activeLength - 1; i < r.sweep.getNumSamples(); ++i)
        ASSERT_EQ (x[i], 0.0f) << i;

    EXPECT_EQ (x[r.activeStart], 0.0f);
    EXPECT_EQ (r.inverse.getSample (0, 0), 0.0f);
    EXPECT_EQ (r.inverse.getSample (0, r.activeLength - 1), 0.0f);
}

/** Phase law written out independently of the generator, as the oracle for bit-exact tests. */
double phaseAt (const SweepParameters& p, int i)
{
    const double twoPi = 6.283185307179586;
    const double t = (double) i / p.sampleRate;

    if (p.sweepType == SweepType::Exponential)
    {
        const double L = p.sweepTimeSeconds / std::log (p.endFrequencyHz / p.startFrequencyHz);
        return (std::exp (t / L) - 1.0) * ((p.startFrequencyHz * twoPi) * L);
    }

    const double k = (p.endFrequencyHz - p.startFrequencyHz) / p.sweepTimeSeconds * 0.5;
    return (k * t * t + t * p.startFrequencyHz) * twoPi;
}

juce::AudioBuffer<float> rampOfOnes (int length)
{
    juce::AudioBuffer<float> b (1, length);
    b.clear();
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, 1.0f);
    return b;
}
} // namespace

TEST (SweepGenerator, DefaultsKeepTheLastActiveSampleAsTrimPoint)
{
    auto p = withoutFades();
    p.levelDbfs = 0.0;
    const auto r = SweepGenerator::generate (p);

    expectInvariants (p, r);
    EXPECT_EQ (r.sweep.getNumSamples(), 624000);
    EXPECT_EQ (r.activeLength, 480000);
    EXPECT_EQ (r.tailLength, 144000);
    EXPECT_NEAR (r.sweep.getSample (0, 479998), 0.9026f, 1.0e-4f);
    EXPECT_EQ (r.sweep.getSample (0, 479999), 0.0f);
}

TEST (SweepGenerator, TrimRemovesTheSamplesAfterTheLastCrossing)
{
    auto p = withoutFades();
    p.endFrequencyHz = 1000.0;
    p.levelDbfs = 0.0;
    const auto r = SweepGenerator::generate (p);

    expectInvariants (p, r);
    EXPECT_EQ (r.activeLength, 479996);
    EXPECT_EQ (r.tailLength, 144004);
    EXPECT_NEAR (r.sweep.getSample (0, 479994), (float) std::sin (phaseAt (p, 479994)), 1.0e-4f);
    EXPECT_NE (r.sweep.getSample (0, 479994), 0.0f);
}

TEST (SweepGenerator, PreSilenceShiftsTheActiveSweep)
{
    auto p = SweepParameters();
    p.preSilenceSeconds = 1.0;
    const auto r = SweepGenerator::generate (p);

    expectInvariants (p, r);
    EXPECT_EQ (r.activeStart, 48000);
    EXPECT_EQ (r.sweep.getNumSamples(), 48000 + 624000);
}

TEST (SweepGenerator, InvariantsHoldAcrossLawsRatesAndSilences)
{
    struct Case { SweepType type; double f1, f2, seconds, pre, post, fadeIn, fadeOut, rate; };
    const Case cases[] = {
        { SweepType::Exponential, 20.0, 20000.0, 1.0, 0.5, 0.0, 0.0, 0.0, 44100.0 },
        { SweepType::Linear, 20.0, 20000.0, 1.0, 0.0, 1.0, 0.1, 0.1, 48000.0 },
        { SweepType::Linear, 100.0, 1000.0, 0.1, 0.2, 0.3, 0.05, 0.05, 96000.0 },
        { SweepType::Exponential, 1.0, 100.0, 0.1, 0.0, 0.0, 0.0, 0.1, 192000.0 },
        { (SweepType) 7, 50.0, 5000.0, 0.5, 0.0, 0.0, 0.0, 0.0, 88200.0 },
    };

    for (const auto& c : cases)
    {
        SweepParameters p;
        p.sweepType = c.type;
        p.startFrequencyHz = c.f1;
        p.endFrequencyHz = c.f2;
        p.sweepTimeSeconds = c.seconds;
        p.preSilenceSeconds = c.pre;
        p.postSilenceSeconds = c.post;
        p.fadeInSeconds = c.fadeIn;
        p.fadeOutSeconds = c.fadeOut;
        p.sampleRate = c.rate;
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type << ", " << c.f1 << "-" << c.f2 << " Hz at " << c.rate);
        expectInvariants (p, SweepGenerator::generate (p));
    }
}

TEST (SweepGenerator, SamplesAreTheExactPhaseLawAcrossThreadSlices)
{
    // The synthesis is split across cores; every sample must still be exactly the value of a
    // single-threaded computation. Level 0 dBFS and no fades leave only the peak gain.
    for (auto type : { SweepType::Exponential, SweepType::Linear })
    {
        auto p = withoutFades();
        p.sweepType = type;
        p.levelDbfs = 0.0;
        p.postSilenceSeconds = 0.0;
        const auto r = SweepGenerator::generate (p);
        const float gain = 1.0f / peakOf (SweepGenerator::Result {
                                      [&]
                                      {
                                          juce::AudioBuffer<float> raw (1, r.activeLength);
                                          for (int i = 0; i < r.activeLength; ++i)
                                              raw.setSample (0, i, (float) std::sin (phaseAt (p, i)));
                                          raw.setSample (0, r.activeLength - 1, 0.0f);
                                          return raw;
                                      }(),
                                      {}, 0, 0, 0 }
                                                       .sweep);

        for (int i = 1; i < r.activeLength - 1; i += 997)
            ASSERT_EQ (r.sweep.getSample (0, i), (float) std::sin (phaseAt (p, i)) * gain) << "sample " << i;
    }
}

TEST (SweepGenerator, PeakEqualsTheRequestedLevel)
{
    for (double level : { -3.0, 0.0, -60.0, -20.5 })
    {
        SweepParameters p;
        p.levelDbfs = level;
        p.sweepTimeSeconds = 1.0;
        const auto r = SweepGenerator::generate (p);
        EXPECT_NEAR (peakOf (r.sweep), (float) std::pow (10.0, level / 20.0), 1.0e-6f) << level;
    }
}

TEST (SweepGenerator, FadesThatFillTheWholeSweepKeepItFiniteAtTheRequestedPeak)
{
    // The fades meet (or, after the zero-cross trim, overlap) and between them cover every
    // active sample.
    struct Case { SweepType type; FadeShape shape; double seconds, fadeIn, fadeOut, rate; };
    const Case cases[] = {
        { SweepType::Exponential, FadeShape::Tukey, 0.6, 0.2, 0.4, 48000.0 },
        { SweepType::Linear, FadeShape::Linear, 0.9, 0.7, 0.2, 44100.0 },
        { SweepType::Exponential, FadeShape::Linear, 0.6, 0.05, 0.55, 192000.0 },
        { SweepType::Linear, FadeShape::Tukey, 1.0, 0.0, 1.0, 88200.0 },
        { SweepType::Exponential, FadeShape::Tukey, 0.1, 0.1, 0.0, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SweepParameters p;
        p.sweepType = c.type;
        p.fadeShape = c.shape;
        p.sweepTimeSeconds = c.seconds;
        p.fadeInSeconds = c.fadeIn;
        p.fadeOutSeconds = c.fadeOut;
        p.sampleRate = c.rate;
        p.levelDbfs = -6.0;
        SCOPED_TRACE (testing::Message() << c.seconds << " s, fades " << c.fadeIn << " + " << c.fadeOut << " s at " << c.rate);
        ASSERT_TRUE (p.isValid());

        const auto r = SweepGenerator::generate (p);
        expectInvariants (p, r);

        for (const auto* buffer : { &r.sweep, &r.inverse })
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer->getSample (0, i))) << i;

        EXPECT_NEAR (peakOf (r.sweep), 0.5011872f, 1.0e-6f);
    }
}

TEST (SweepGenerator, RecordWithNoSweepSampleGivesOneSilentActiveSample)
{
    auto p = withoutFades();
    p.sweepTimeSeconds = 1.0e-6;
    p.preSilenceSeconds = 0.01;
    ASSERT_TRUE (p.isValid());

    const auto r = SweepGenerator::generate (p);
    EXPECT_EQ (r.activeStart, 480);
    EXPECT_EQ (r.activeLength, 1);
    EXPECT_EQ (r.tailLength, 144000);
    EXPECT_EQ (r.sweep.getNumSamples(), 480 + 1 + 144000);
    EXPECT_EQ (r.inverse.getNumSamples(), 1);
    EXPECT_EQ (r.inverse.getSample (0, 0), 0.0f);
    EXPECT_EQ (peakOf (r.sweep), 0.0f);
}

TEST (ZeroCrossTrim, PicksTheLaterCrossingSampleWithTheSmallerMagnitude)
{
    struct Case { std::vector<float> x; int expected; const char* why; };
    const Case cases[] = {
        { { 0.0f, 0.5f, -0.4f, 0.3f }, 3, "crossing, later sample smaller" },
        { { 0.0f, 0.5f, -0.2f, 0.3f }, 2, "crossing, earlier sample smaller" },
        { { 0.0f, 0.5f, 0.1f, -0.3f }, 2, "falling crossing, earlier sample smaller" },
        { { 0.0f, 0.5f, 0.3f, -0.3f }, 3, "equal magnitudes go to the later sample" },
        { { 0.0f, 0.5f, -0.5f, 0.0f }, 3, "exact zero at the end wins without looking back" },
        { { 0.0f, 0.5f, 0.0f, 0.3f }, 2, "a zero before the last sample is no crossing at the last" },
        { { 0.0f, 0.5f, 0.4f, 0.3f }, 0, "no crossing: the first active sample" },
        { { 0.0f }, 0, "a single sample" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SweepGenerator::findTrimPoint (c.x.data(), 0, (int) c.x.size() - 1), c.expected) << c.why;
}

TEST (Fades, WeightsFollowTheChosenCurve)
{
    struct Case { FadeShape shape; int fadeIn, fadeOut; std::vector<float> weights; };
    const float s = 0.1464466f, c = 0.8535534f;
    const Case cases[] = {
        { FadeShape::Linear, 4, 0, { 0.0f, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1 } },
        { FadeShape::Linear, 0, 4, { 1, 1, 1, 1, 1.0f, 0.75f, 0.5f, 0.25f } },
        { FadeShape::Tukey, 4, 0, { 0.0f, s, 0.5f, c, 1, 1, 1, 1 } },
        { FadeShape::Tukey, 0, 4, { 1, 1, 1, 1, 1.0f, c, 0.5f, s } },
        { (FadeShape) 5, 4, 4, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f } },
        { FadeShape::Linear, 1, 1, { 0, 1, 1, 1, 1, 1, 1, 1 } },
        { FadeShape::Linear, 0, 0, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { FadeShape::Linear, 6, 4, { 0.0f, 1.0f / 6, 2.0f / 6, 0.5f, 4.0f / 6, 5.0f / 6 * 0.75f, 0.5f, 0.25f } },
    };

    for (const auto& k : cases)
    {
        SweepParameters p;
        p.sampleRate = 1000.0;
        p.fadeShape = k.shape;
        p.fadeInSeconds = k.fadeIn / 1000.0;
        p.fadeOutSeconds = k.fadeOut / 1000.0;

        // Eight active samples between two guard samples that must stay untouched.
        auto buffer = rampOfOnes (10);
        SweepGenerator::applyFades (p, buffer, 1, 8);

        SCOPED_TRACE (testing::Message() << "shape " << (int) k.shape << ", in " << k.fadeIn << ", out " << k.fadeOut);
        EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
        EXPECT_EQ (buffer.getSample (0, 9), 1.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (buffer.getSample (0, 1 + i), k.weights[(size_t) i], 1.0e-6f) << "sample " << i;
    }
}

TEST (Fades, AreCutToTheActiveRange)
{
    SweepParameters p;
    p.fadeShape = FadeShape::Linear;
    p.fadeInSeconds = 0.05; // 2400 samples at 48000 Hz
    p.fadeOutSeconds = 0.0;

    auto buffer = rampOfOnes (100);
    SweepGenerator::applyFades (p, buffer, 0, 100);

    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), (float) i / 100.0f);
}

TEST (InverseFilter, ExponentialEnvelopeFallsToStartOverEnd)
{
    SweepParameters p;
    const auto r = SweepGenerator::generate (p);
    const int n = r.activeLength;
    ASSERT_EQ (n, 480000);

    const double D = (((double) n / p.sampleRate) / std::log (1000.0)) * p.sampleRate;
    EXPECT_NEAR (D, 69487.12, 0.01);
    EXPECT_NEAR (std::exp (-(double) (n - 1) / D), 0.0010000144, 1.0e-9);

    const float* sweep = r.sweep.getReadPointer (0);
    // Every weight, bit for bit: the generator may not take shortcuts that change a sample.
    for (int k = 0; k < n; ++k)
        ASSERT_EQ (r.inverse.getSample (0, k), sweep[n - 1 - k] * (float) std::exp ((double) -k / D)) << k;
}

TEST (InverseFilter, LinearSweepIsPlainlyReversed)
{
    auto p = SweepParameters();
    p.sweepType = SweepType::Linear;
    const auto r = SweepGenerator::generate (p);
    const float* sweep = r.sweep.getReadPointer (0);

    for (int k = 0; k < r.activeLength; ++k)
        ASSERT_EQ (r.inverse.getSample (0, k), sweep[r.activeLength - 1 - k]) << k;
}

TEST (InverseFilter, IgnoresSilencesAndFollowsTheLevel)
{
    auto p = SweepParameters();
    p.sweepTimeSeconds = 1.0;
    const auto reference = SweepGenerator::generate (p);

    auto silences = p;
    silences.preSilenceSeconds = 2.0;
    silences.postSilenceSeconds = 0.0;
    const auto shifted = SweepGenerator::generate (silences);
    ASSERT_EQ (shifted.inverse.getNumSamples(), reference.inverse.getNumSamples());
    for (int k = 0; k < reference.activeLength; ++k)
        ASSERT_EQ (shifted.inverse.getSample (0, k), reference.inverse.getSample (0, k)) << k;

    auto louder = p;
    louder.levelDbfs = p.levelDbfs + 6.0;
    const auto loud = SweepGenerator::generate (louder);
    const float ratio = peakOf (loud.inverse) / peakOf (reference.inverse);
    EXPECT_NEAR (ratio, (float) std::pow (10.0, 6.0 / 20.0), 1.0e-5f);
}

TEST (InverseFilter, SweepConvolvedWithInverseIsFlat)
{
    // sweep ⊛ inverse in the frequency domain: FFT (sweep) · FFT (inverse). Its magnitude
    // must be flat across the band, for both laws, with the default settings. The band starts
    // at 4 f1, or above the frequency the sweep reaches when its fade-in ends if that is higher:
    // a linear sweep passes 20 to 120 Hz within the default 50 ms fade-in, and no inverse
    // filter can restore energy that the fade took out of the sweep.
    constexpr int size = 1 << 20;

    const auto spectrumOf = [&] (const float* data, int length)
    {
        std::vector<double> in ((size_t) size, 0.0);
        std::copy (data, data + length, in.begin());
        std::vector<std::complex<double>> out ((size_t) size / 2 + 1);
        auto* plan = fftw_plan_dft_r2c_1d (size, in.data(), reinterpret_cast<fftw_complex*> (out.data()), FFTW_ESTIMATE);
        fftw_execute (plan);
        fftw_destroy_plan (plan);
        return out;
    };

    for (auto type : { SweepType::Exponential, SweepType::Linear })
    {
        SCOPED_TRACE (type == SweepType::Exponential ? "exponential" : "linear");
        SweepParameters p;
        p.sweepType = type;
        const auto r = SweepGenerator::generate (p);
        ASSERT_LE (r.activeLength * 2, size);

        const auto s = spectrumOf (r.sweep.getReadPointer (0, r.activeStart), r.activeLength);
        const auto v = spectrumOf (r.inverse.getReadPointer (0), r.activeLength);

        const auto levelDbAt = [&] (double hz)
        {
            const auto bin = (size_t) juce::roundToInt (hz * size / p.sampleRate);
            return 20.0 * std::log10 (std::abs (s[bin] * v[bin]));
        };

        const double reference = levelDbAt (1000.0);
        double lowest = 0.0, highest = 0.0;
        const double fadeEndHz = type == SweepType::Exponential
                                     ? p.startFrequencyHz * std::pow (p.endFrequencyHz / p.startFrequencyHz, p.fadeInSeconds / p.sweepTimeSeconds)
                                     : p.startFrequencyHz + (p.endFrequencyHz - p.startFrequencyHz) * p.fadeInSeconds / p.sweepTimeSeconds;
        const double bandStartHz = std::max (4.0 * p.startFrequencyHz, 1.1 * fadeEndHz);

        for (double hz = bandStartHz; hz <= p.endFrequencyHz / 2.0; hz *= 1.01)
        {
            const double deviation = levelDbAt (hz) - reference;
            lowest = std::min (lowest, deviation);
            highest = std::max (highest, deviation);
        }

        EXPECT_GT (lowest, -0.5);
        EXPECT_LT (highest, 0.5);
    }
}

TEST (ParallelSlices, CoverEveryItemExactlyOnce)
{
    for (int numItems : { 0, 1, 1000, (1 << 16) - 1, 1 << 17, 3 * (1 << 16) + 7, 1000003 })
    {
        std::vector<std::atomic<int>> visits ((size_t) numItems);
        forEachSliceInParallel (numItems, [&] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                ++visits[(size_t) i];
        });

        for (int i = 0; i < numItems; ++i)
            ASSERT_EQ (visits[(size_t) i].load(), 1) << "item " << i << " of " << numItems;
    }
}
