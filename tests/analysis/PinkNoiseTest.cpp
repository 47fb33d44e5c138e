#include "analysis/Fft.h"
#include "analysis/Spectrum.h"
#include "synthesis/PinkNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pinkSampleRate = 48000.0;

std::vector<double> pinkSamples (int count, juce::int64 seed)
{
    PinkNoise noise (seed);
    std::vector<double> samples ((size_t) count);

    for (auto& sample : samples)
        sample = noise.next();

    return samples;
}

/** The power of every bin, averaged over Hann-windowed frames that overlap by half (Welch). */
BinPowers averagedPowers (const std::vector<double>& x, int frameSize)
{
    const auto& plan = RealFftPlan::ofSize (frameSize);
    FftBuffer buffer (frameSize);
    std::vector<double> window ((size_t) frameSize);

    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / frameSize);

    std::vector<double> powers ((size_t) buffer.numBins(), 0.0);
    int frames = 0;

    for (int begin = 0; begin + frameSize <= (int) x.size(); begin += frameSize / 2, ++frames)
    {
        buffer.fill (x, begin, frameSize, window.data());
        plan.forward (buffer);

        for (int k = 0; k < buffer.numBins(); ++k)
            powers[(size_t) k] += std::norm (buffer.bins()[k]);
    }

    for (auto& power : powers)
        power /= frames;

    return BinPowers (std::move (powers), pinkSampleRate / frameSize);
}

TEST (PinkNoise, ItsRmsIsFullScale)
{
    // About 90 s: the slow fluctuations of the lowest octaves average out to within hundredths of a dB.
    for (const juce::int64 seed : { 1, 7, 12345 })
    {
        const auto samples = pinkSamples (1 << 22, seed);
        double sumOfSquares = 0.0;

        for (auto sample : samples)
            sumOfSquares += sample * sample;

        EXPECT_NEAR (10.0 * std::log10 (sumOfSquares / (double) samples.size()), 0.0, 0.1) << seed;
    }
}

TEST (PinkNoise, ItsPowerDensityFallsThreeDbPerOctave)
{
    const auto powers = averagedPowers (pinkSamples (1 << 22, 1), 16384);
    const auto densityDb = [&] (double centreHz) { return 10.0 * std::log10 (powers.meanPower (centreHz / std::sqrt (2.0), centreHz * std::sqrt (2.0))); };
    const auto perOctave = -10.0 * std::log10 (2.0);

    for (double centreHz = 31.25; centreHz < 16000.0; centreHz *= 2.0)
        EXPECT_NEAR (densityDb (2.0 * centreHz) - densityDb (centreHz), perOctave, 0.25) << centreHz << " Hz to the octave above";
}
} // namespace
