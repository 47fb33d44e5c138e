#include "TimeAndPhase.h"

#include "Fft.h"
#include "FrequencyResponse.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

std::vector<double> stepResponseOf (const std::vector<float>& impulseResponse)
{
    std::vector<double> step (impulseResponse.size());
    double sum = 0.0;

    for (size_t i = 0; i < impulseResponse.size(); ++i)
        step[i] = sum += impulseResponse[i];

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

namespace
{
/** Running sums over the bins, so that a cell's sum costs two look-ups. */
struct DelaySums
{
    std::vector<double> weightedDelay; // of Re {T H*}
    std::vector<double> power;         // of |H|²

    double cellPower (int first, int end) const { return power[(size_t) end] - power[(size_t) first]; }
    double cellDelay (int first, int end) const { return weightedDelay[(size_t) end] - weightedDelay[(size_t) first]; }
};

DelaySums delaySumsOf (const std::vector<float>& impulseResponse, int timeZeroIndex, double sampleRate, int size)
{
    RealFft transform (size);
    std::vector<double> timed (impulseResponse.size());

    for (size_t i = 0; i < impulseResponse.size(); ++i)
        timed[i] = ((double) i - timeZeroIndex) / sampleRate * impulseResponse[i];

    transform.takeIn (timed);
    transform.forward();

    const auto numBins = transform.numBins();
    std::vector<double> delay ((size_t) numBins), power ((size_t) numBins);
    transform.combineWithSpectrumOf (impulseResponse.data(), (int) impulseResponse.size(), false,
                                     [&] (int k, std::complex<double>& timedBin, std::complex<double> bin)
                                     {
                                         delay[(size_t) k] = (timedBin * std::conj (bin)).real();
                                         power[(size_t) k] = std::norm (bin);
                                     });

    DelaySums sums { std::vector<double> ((size_t) numBins + 1, 0.0), std::vector<double> ((size_t) numBins + 1, 0.0) };

    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        sums.weightedDelay[k + 1] = sums.weightedDelay[k] + delay[k];
        sums.power[k + 1] = sums.power[k] + power[k];
    }

    return sums;
}
} // namespace

std::vector<double> groupDelaySeconds (const std::vector<float>& impulseResponse,
                                       int timeZeroIndex,
                                       double sampleRate,
                                       const std::vector<double>& frequenciesHz,
                                       double floorDb)
{
    constexpr auto missing = std::numeric_limits<double>::quiet_NaN();

    if (impulseResponse.empty() || sampleRate <= 0.0)
        return std::vector<double> (frequenciesHz.size(), missing);

    // Zero-padded to twice the length: the bins lie densely enough for the grid's low cells.
    const auto size = fastFftSize (2 * (int) impulseResponse.size());
    const auto sums = delaySumsOf (impulseResponse, timeZeroIndex, sampleRate, size);
    const auto lastBin = size / 2;
    const auto halfCell = std::exp2 (0.5 / FrequencyResponse::pointsPerOctave);

    // Each cell's bins [first, end); at least the bin nearest to its centre.
    const auto cellOf = [&] (double hz)
    {
        const auto binOf = [&] (double f) { return juce::jlimit (0, lastBin + 1, (int) std::ceil (f * size / sampleRate)); };
        const auto first = binOf (hz / halfCell);
        const auto end = binOf (hz * halfCell);

        if (end > first)
            return std::pair<int, int> (first, end);

        const auto nearest = juce::jlimit (0, lastBin, juce::roundToInt (hz * size / sampleRate));
        return std::pair<int, int> (nearest, nearest + 1);
    };

    std::vector<double> powers, delays;

    for (const auto hz : frequenciesHz)
    {
        const auto [first, end] = cellOf (hz);
        const auto power = sums.cellPower (first, end);
        powers.push_back (power / (end - first));
        delays.push_back (power > 0.0 ? sums.cellDelay (first, end) / power : missing);
    }

    const auto strongest = powers.empty() ? 0.0 : *std::max_element (powers.begin(), powers.end());
    const auto floorPower = strongest * std::pow (10.0, -floorDb / 10.0);

    for (size_t i = 0; i < delays.size(); ++i)
        if (powers[i] < floorPower)
            delays[i] = missing;

    return delays;
}
