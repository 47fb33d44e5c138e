#include "TimeAndPhase.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<float> stepResponseOf (const std::vector<float>& impulseResponse)
{
    std::vector<float> step (impulseResponse.size());
    double sum = 0.0;

    for (size_t i = 0; i < impulseResponse.size(); ++i)
        step[i] = (float) (sum += impulseResponse[i]);

    return step;
}

std::vector<double> phaseWithoutDelay (const std::vector<double>& frequenciesHz, const std::vector<double>& phaseRadians, double delaySeconds)
{
    std::vector<double> phase (std::min (frequenciesHz.size(), phaseRadians.size()));

    for (size_t i = 0; i < phase.size(); ++i)
        phase[i] = phaseRadians[i] + juce::MathConstants<double>::twoPi * frequenciesHz[i] * delaySeconds;

    return phase;
}

WrappedPhase wrappedPhaseDegrees (const std::vector<double>& frequenciesHz, const std::vector<double>& phaseRadians, double delaySeconds)
{
    const auto unwrapped = phaseWithoutDelay (frequenciesHz, phaseRadians, delaySeconds);
    WrappedPhase wrapped;

    for (size_t i = 0; i < unwrapped.size(); ++i)
    {
        const auto degrees = juce::radiansToDegrees (std::remainder (unwrapped[i], juce::MathConstants<double>::twoPi));

        if (! wrapped.degrees.empty() && std::abs (degrees - wrapped.degrees.back()) > 180.0)
        {
            wrapped.frequenciesHz.push_back (frequenciesHz[i]);
            wrapped.degrees.push_back (std::numeric_limits<double>::quiet_NaN());
        }

        wrapped.frequenciesHz.push_back (frequenciesHz[i]);
        wrapped.degrees.push_back (degrees);
    }

    return wrapped;
}

std::vector<double> groupDelaySeconds (const FrequencyResponse& response, double floorDb)
{
    const auto& hz = response.frequenciesHz;
    const auto& phase = response.phaseRadians;
    const auto count = std::min ({ hz.size(), phase.size(), response.magnitudeDb.size() });
    std::vector<double> delays (count, std::numeric_limits<double>::quiet_NaN());

    if (count < 2)
        return delays;

    const auto highest = *std::max_element (response.magnitudeDb.begin(), response.magnitudeDb.begin() + (std::ptrdiff_t) count);

    for (size_t i = 0; i < count; ++i)
    {
        const auto below = i > 0 ? i - 1 : 0;
        const auto above = juce::jmin (count - 1, i + 1);

        if (response.magnitudeDb[i] >= highest - floorDb)
            delays[i] = -(phase[above] - phase[below]) / (juce::MathConstants<double>::twoPi * (hz[above] - hz[below]));
    }

    return delays;
}
