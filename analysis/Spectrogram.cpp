#include "Spectrogram.h"
#include "Fft.h"
#include "Measurements.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr int shortestFrameSamples = 4;
constexpr int framePadding = 2;
constexpr double defaultStepsPerWindow = 8.0;
constexpr double defaultMostFrames = 2000.0;

int frameCountFor (int numSamples, double stepSamples)
{
    return (int) std::floor ((numSamples - 1) / stepSamples) + 1;
}

double stepSamplesFor (const SpectrogramOptions& options, int windowLength, int numSamples, double fs)
{
    if (options.stepSeconds)
        return *options.stepSeconds * fs;

    return std::max ({ 1.0, windowLength / defaultStepsPerWindow, numSamples / defaultMostFrames });
}

juce::String problemWithFrames (const std::vector<float>& impulseResponse, double fs, const SpectrogramOptions& options)
{
    if (! (fs > 0.0) || ! std::isfinite (fs))
        return "The sample rate must be a positive number.";

    if (const auto problem = problemWithImpulseResponse (impulseResponse); problem.isNotEmpty())
        return problem;

    const auto numSamples = (double) impulseResponse.size();
    const auto windowLength = std::round (options.windowSeconds * fs);

    if (! (windowLength >= shortestFrameSamples && windowLength <= numSamples))
        return "The spectrogram's window must last from " + juce::String (shortestFrameSamples) + " samples ("
             + millisecondsText (shortestFrameSamples / fs) + ") to the impulse response's length (" + millisecondsText (numSamples / fs) + ").";

    if (options.stepSeconds && ! (*options.stepSeconds * fs >= 1.0 && std::isfinite (*options.stepSeconds)))
        return "The spectrogram's frames must lie at least one sample (" + millisecondsText (1.0 / fs) + ") apart.";

    const auto stepSamples = stepSamplesFor (options, (int) windowLength, (int) numSamples, fs);

    if ((numSamples - 1.0) / stepSamples + 1.0 > SpectrogramOptions::mostFrames)
        return "A step of " + millisecondsText (stepSamples / fs) + " makes more than " + juce::String (SpectrogramOptions::mostFrames)
             + " frames of this response: take a step of at least " + millisecondsText (std::ceil (numSamples / (SpectrogramOptions::mostFrames - 1) / fs * 1.0e6) / 1.0e6) + ".";

    return {};
}

Spectrogram framesOf (const std::vector<float>& impulseResponse, int timeZeroIndex, double fs, const SpectrogramOptions& options)
{
    const std::vector<double> h (impulseResponse.begin(), impulseResponse.end());
    const auto windowLength = (int) std::round (options.windowSeconds * fs);
    const auto stepSamples = stepSamplesFor (options, windowLength, (int) h.size(), fs);
    const auto window = taperedStretch (std::vector<double> ((size_t) windowLength, 1.0), 0, windowLength,
                                        windowLength / 2, windowLength - windowLength / 2);

    const auto size = juce::nextPowerOfTwo (framePadding * windowLength);
    const auto& plan = RealFftPlan::ofSize (size);
    const auto numFrames = frameCountFor ((int) h.size(), stepSamples);

    Spectrogram spectrogram;
    spectrogram.windowSeconds = windowLength / fs;
    spectrogram.stepSeconds = stepSamples / fs;
    spectrogram.binWidthHz = fs / size;
    spectrogram.numBins = size / 2 + 1;
    spectrogram.lowestValidFrequencyHz = fs / windowLength;
    spectrogram.levelsDb.resize ((size_t) numFrames * (size_t) spectrogram.numBins);
    std::vector<int> centres;

    for (int frame = 0; frame < numFrames; ++frame)
    {
        centres.push_back ((int) std::round (frame * stepSamples));
        spectrogram.frameTimesSeconds.push_back ((centres.back() - timeZeroIndex) / fs);
    }

    forEachTransformInParallel (numFrames, size, [&] (int frame, FftBuffer& buffer)
    {
        buffer.fill (h, centres[(size_t) frame] - windowLength / 2, windowLength, window.data());
        plan.forward (buffer);
        auto* levels = spectrogram.levelsDb.data() + (size_t) frame * (size_t) spectrogram.numBins;

        for (int k = 0; k < buffer.numBins(); ++k)
            levels[k] = (float) powerToDb (std::norm (buffer.bins()[k]));
    });

    return spectrogram;
}
} // namespace

SpectrogramOrError spectrogramOf (const std::vector<float>& impulseResponse,
                                  int timeZeroIndex,
                                  double sampleRate,
                                  const SpectrogramOptions& options)
{
    if (const auto problem = problemWithFrames (impulseResponse, sampleRate, options); problem.isNotEmpty())
        return { {}, problem };

    try
    {
        return { framesOf (impulseResponse, timeZeroIndex, sampleRate, options), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, "Not enough memory for the spectrogram of an impulse response of " + juce::String (impulseResponse.size()) + " samples." };
    }
}
