#include "Waterfall.h"
#include "Fft.h"
#include "Measurements.h"
#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr double sliceRiseFraction = 0.1;
constexpr double sliceFallFraction = 0.5;

// Zero-padding to twice the window at least, so that the bins lie closer than the window's
// own resolution and the cells of the grid find one between any two.
constexpr int slicePadding = 2;

/** By default the slices start over the first half of the gate. */
double stepSamplesOf (const GatedResponse& gated, const WaterfallOptions& options)
{
    if (options.stepSeconds)
        return *options.stepSeconds * gated.sampleRate;

    return std::max (1.0, (double) gated.samples.size() / (2.0 * options.numSlices));
}

juce::String problemWithSlices (const GatedResponse& gated, const WaterfallOptions& options)
{
    const auto fs = gated.sampleRate;
    const auto gateSeconds = (double) gated.samples.size() / fs;

    if (options.numSlices < 1 || options.numSlices > WaterfallOptions::mostSlices)
        return "A waterfall takes 1 to " + juce::String (WaterfallOptions::mostSlices) + " slices, not "
             + juce::String (options.numSlices) + ".";

    if (options.stepSeconds && ! (*options.stepSeconds * fs >= 1.0 && std::isfinite (*options.stepSeconds)))
        return "The waterfall's slices must lie at least one sample (" + millisecondsText (1.0 / fs) + ") apart.";

    if (const auto step = stepSamplesOf (gated, options); (options.numSlices - 1) * step >= (double) gated.samples.size())
        return "The waterfall's " + juce::String (options.numSlices) + " slices every " + millisecondsText (step / fs)
             + " start past the end of the gate (" + millisecondsText (gateSeconds) + " long): take fewer slices or a shorter step.";

    if (options.windowSeconds && ! (std::round (*options.windowSeconds * fs) >= 2.0 && std::round (*options.windowSeconds * fs) <= (double) gated.samples.size()))
        return "The waterfall's window must last from two samples to the gate's length (" + millisecondsText (gateSeconds) + ").";

    return {};
}

/** The spectrum of each slice, as powers over the cells of the grid. */
std::vector<float> sliceLevels (const RealFftPlan& plan, FftBuffer& buffer, const GatedResponse& gated,
                                int begin, const std::vector<double>& window)
{
    buffer.fill (gated.samples, begin, (int) window.size(), window.data());
    plan.forward (buffer);

    std::vector<double> power;
    power.reserve ((size_t) buffer.numBins() + 1);

    for (int k = 0; k < buffer.numBins(); ++k)
        power.push_back (std::norm (buffer.bins()[k]));

    const BinPowers powers (std::move (power), gated.sampleRate / buffer.size());
    std::vector<float> levels;
    levels.reserve (gated.response.frequenciesHz.size());

    for (const auto f : gated.response.frequenciesHz)
        levels.push_back ((float) powerToDb (powers.cellPower (f)));

    return levels;
}

Waterfall slicesOf (const GatedResponse& gated, const WaterfallOptions& options)
{
    const auto fs = gated.sampleRate;
    const auto gateLength = (int) gated.samples.size();
    const auto windowLength = options.windowSeconds ? (int) std::round (*options.windowSeconds * fs) : gateLength;
    const auto stepSamples = stepSamplesOf (gated, options);
    const auto window = taperedStretch (std::vector<double> ((size_t) windowLength, 1.0), 0, windowLength,
                                        (int) std::round (sliceRiseFraction * windowLength),
                                        (int) std::round (sliceFallFraction * windowLength));

    const auto size = juce::nextPowerOfTwo (slicePadding * windowLength);
    const auto& plan = RealFftPlan::ofSize (size);

    Waterfall waterfall;
    waterfall.frequenciesHz = gated.response.frequenciesHz;
    waterfall.windowSeconds = windowLength / fs;
    waterfall.lowestValidFrequencyHz = fs / windowLength;
    waterfall.levelsDb.resize ((size_t) options.numSlices);
    std::vector<int> begins;

    for (int slice = 0; slice < options.numSlices; ++slice)
    {
        begins.push_back ((int) std::round (slice * stepSamples));
        waterfall.sliceTimesSeconds.push_back (begins.back() / fs);
    }

    forEachTransformInParallel (options.numSlices, size, [&] (int slice, FftBuffer& buffer)
    {
        waterfall.levelsDb[(size_t) slice] = sliceLevels (plan, buffer, gated, begins[(size_t) slice], window);
    });

    return waterfall;
}
} // namespace

WaterfallOrError waterfallOf (const GatedResponse& gated, const WaterfallOptions& options)
{
    if (const auto problem = problemWithSlices (gated, options); problem.isNotEmpty())
        return { {}, problem };

    try
    {
        return { slicesOf (gated, options), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, "Not enough memory for a waterfall of " + juce::String (options.numSlices) + " slices." };
    }
}
