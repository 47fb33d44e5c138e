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

size_t longestLength (const std::vector<ResponseToAverage>& responses)
{
    size_t longest = 0;
    for (const auto& response : responses)
        longest = std::max (longest, response.samples.size());

    return longest;
}

AveragedResponse powerAverage (const std::vector<ResponseToAverage>& responses)
{
    const auto length = (int) longestLength (responses);
    const auto size = juce::nextPowerOfTwo (averagePadding * length);
    const auto& plan = RealFftPlan::ofSize (size);
    FftBuffer buffer (size);
    std::vector<double> meanPower ((size_t) buffer.numBins(), 0.0);

    for (const auto& response : responses)
    {
        // Where a response starts changes its phase only: each is transformed from its start.
        const std::vector<double> samples (response.samples.begin(), response.samples.end());
        buffer.fill (samples, 0, (int) samples.size());
        plan.forward (buffer);

        for (size_t k = 0; k < meanPower.size(); ++k)
            meanPower[k] += std::norm (buffer.bins()[k]) / (double) responses.size();
    }

    for (auto& bin : meanPower)
        bin = std::sqrt (bin);

    return { minimumPhaseImpulseResponse (meanPower, length), 0 };
}

AveragedResponse vectorAverage (const std::vector<ResponseToAverage>& responses)
{
    std::vector<int> peaks;
    double meanPeakAfterTimeZero = 0.0;

    for (const auto& response : responses)
    {
        peaks.push_back (peakIndexOf (response.samples));
        meanPeakAfterTimeZero += (peaks.back() - response.timeZeroIndex) / (double) responses.size();
    }

    // Every response is shifted so that its peak lies where the latest one lies.
    const auto alignedPeak = *std::max_element (peaks.begin(), peaks.end());
    AveragedResponse average;
    average.timeZeroIndex = std::max (0, alignedPeak - (int) std::lround (meanPeakAfterTimeZero));

    for (size_t i = 0; i < responses.size(); ++i)
    {
        const auto& samples = responses[i].samples;
        const auto shift = (size_t) (alignedPeak - peaks[i]);
        average.samples.resize (std::max (average.samples.size(), shift + samples.size()), 0.0);

        for (size_t n = 0; n < samples.size(); ++n)
            average.samples[shift + n] += samples[n] / (double) responses.size();
    }

    return average;
}

juce::String problemWithResponses (const std::vector<ResponseToAverage>& responses)
{
    if (responses.empty())
        return "There are no responses to average.";

    for (const auto& response : responses)
        if (const auto problem = problemWithImpulseResponse (response.samples); problem.isNotEmpty())
            return problem;

    return {};
}
} // namespace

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
    if (const auto problem = problemWithResponses (responses); problem.isNotEmpty())
        return { {}, problem };

    try
    {
        return { averaging == ResponseAveraging::power ? powerAverage (responses) : vectorAverage (responses), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, "Not enough memory for the average of " + juce::String (responses.size()) + " responses." };
    }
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
