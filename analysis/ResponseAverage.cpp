#include "ResponseAverage.h"
#include "Fft.h"
#include "Measurements.h"
#include "MinimumPhase.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// As for the minimum phase of one response: a transform several times the responses' length
// keeps the cepstrum from aliasing.
constexpr int averagePadding = 4;

int peakIndexOf (const std::vector<float>& samples)
{
    const auto peak = std::max_element (samples.begin(), samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return (int) std::distance (samples.begin(), peak);
}

/** The size of the transform of a power average whose longest response has this length. */
int powerTransformSize (size_t length)
{
    return juce::nextPowerOfTwo (averagePadding * (int) length);
}
} // namespace

RunningResponseAverage::RunningResponseAverage (ResponseAveraging averagingToUse) : averaging (averagingToUse) {}

RunningResponseAverage::~RunningResponseAverage() = default;

void RunningResponseAverage::add (const ResponseToAverage& response)
{
    if (error.isNotEmpty())
        return; // a failed average takes no more

    error = problemWithImpulseResponse (response.samples);

    if (error.isNotEmpty())
        return;

    try
    {
        if (averaging == ResponseAveraging::power)
            addPower (response.samples);
        else
            addAligned (response.samples, response.timeZeroIndex);

        longest = std::max (longest, response.samples.size());
        ++count;
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory for the average of " + juce::String (count + 1) + " responses.";
    }
}

void RunningResponseAverage::addPower (const std::vector<float>& samples)
{
    growPowerSum (powerTransformSize (std::max (longest, samples.size())));
    const auto& plan = RealFftPlan::ofSize (transformSize);
    FftBuffer buffer (transformSize);

    // Where a response starts changes its phase only: each is transformed from its start.
    std::copy (samples.begin(), samples.end(), buffer.samples());
    std::fill (buffer.samples() + samples.size(), buffer.samples() + transformSize, 0.0);
    plan.forward (buffer);

    for (size_t k = 0; k < powerSum.size(); ++k)
        powerSum[k] += std::norm (buffer.bins()[k]);
}

/** A longer response needs a longer transform. The sum of |H|^2 is that of the responses'
    autocorrelations, which reach no further than the longest response so far, less than half
    the present size: taken back to time, it moves to the larger size without loss. */
void RunningResponseAverage::growPowerSum (int newSize)
{
    if (newSize <= transformSize)
        return;

    std::vector<double> grown ((size_t) newSize / 2 + 1, 0.0);

    if (count > 0)
    {
        FftBuffer buffer (transformSize);

        for (size_t k = 0; k < powerSum.size(); ++k)
            buffer.bins()[k] = powerSum[k];

        RealFftPlan::ofSize (transformSize).inverse (buffer);

        FftBuffer larger (newSize);
        std::fill (larger.samples(), larger.samples() + newSize, 0.0);

        for (int lag = 0; lag < (int) longest; ++lag)
        {
            larger.samples()[lag] = buffer.samples()[lag] / transformSize;

            if (lag > 0)
                larger.samples()[newSize - lag] = buffer.samples()[transformSize - lag] / transformSize;
        }

        RealFftPlan::ofSize (newSize).forward (larger);

        for (size_t k = 0; k < grown.size(); ++k)
            grown[k] = larger.bins()[k].real();
    }

    powerSum = std::move (grown);
    transformSize = newSize;
}

/** Every response is shifted so that its peak lies where the latest one lies: a later peak than
    any before moves the sum along. */
void RunningResponseAverage::addAligned (const std::vector<float>& samples, int timeZeroIndex)
{
    const auto peak = peakIndexOf (samples);

    if (peak > alignedPeak)
    {
        alignedSum.insert (alignedSum.begin(), (size_t) (peak - alignedPeak), 0.0);
        alignedPeak = peak;
    }

    const auto shift = (size_t) (alignedPeak - peak);
    alignedSum.resize (std::max (alignedSum.size(), shift + samples.size()), 0.0);

    for (size_t n = 0; n < samples.size(); ++n)
        alignedSum[shift + n] += samples[n];

    peakAfterTimeZeroSum += peak - timeZeroIndex;
}

AveragedResponseOrError RunningResponseAverage::result() const
{
    if (error.isNotEmpty())
        return { {}, error };

    if (count == 0)
        return { {}, "There are no responses to average." };

    try
    {
        if (averaging == ResponseAveraging::power)
        {
            std::vector<double> rootMeanSquare (powerSum.size());

            for (size_t k = 0; k < powerSum.size(); ++k)
                rootMeanSquare[k] = std::sqrt (std::max (0.0, powerSum[k]) / count);

            return { AveragedResponse { minimumPhaseImpulseResponse (rootMeanSquare, (int) longest), 0 }, {} };
        }

        AveragedResponse average;
        average.timeZeroIndex = std::max (0, alignedPeak - (int) std::lround (peakAfterTimeZeroSum / count));
        average.samples.reserve (alignedSum.size());

        for (const auto sum : alignedSum)
            average.samples.push_back (sum / count);

        return { std::move (average), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, "Not enough memory for the average of " + juce::String (count) + " responses." };
    }
}

juce::String toString (ResponseAveraging averaging)
{
    return averaging == ResponseAveraging::power ? "power" : "vector";
}

std::optional<ResponseAveraging> responseAveragingFromString (const juce::String& text)
{
    for (const auto averaging : { ResponseAveraging::power, ResponseAveraging::vector })
        if (text.trim().equalsIgnoreCase (toString (averaging)))
            return averaging;

    return {};
}

AveragedResponseOrError averageResponses (const std::vector<ResponseToAverage>& responses, ResponseAveraging averaging)
{
    RunningResponseAverage average (averaging);

    for (const auto& response : responses)
        average.add (response);

    return average.result();
}

FrequencyBand commonBand (FrequencyBand a, FrequencyBand b)
{
    return { std::max (a.lowHz, b.lowHz), std::min (a.highHz, b.highHz) };
}

ImpulseResponseAnalysis analysisOfAverage (const AveragedResponse& average, double sampleRate, FrequencyBand validBand, int smoothingFraction)
{
    ImpulseResponseAnalysis analysis;
    analysis.sampleRate = sampleRate;
    analysis.impulseResponse.assign (average.samples.begin(), average.samples.end());
    analysis.timeZeroIndex = average.timeZeroIndex;
    analysis.validBand = validBand;
    analysis.response = frequencyResponseOf (average.samples, average.timeZeroIndex, sampleRate, validBand, smoothingFraction);
    return analysis;
}
