#include "Spectrum.h"
#include "Fft.h"
#include "FrequencyResponse.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Enough bins for a cell of 1/48 octave at low frequencies even from a short stretch.
constexpr int minimumTransformSize = 1 << 16;

int transformSizeFor (int numSamples)
{
    return fastFftSize (std::max (2 * numSamples, minimumTransformSize));
}

void unwrapInPlace (std::vector<double>& phase)
{
    for (size_t k = 1; k < phase.size(); ++k)
        phase[k] -= juce::MathConstants<double>::twoPi * std::round ((phase[k] - phase[k - 1]) / juce::MathConstants<double>::twoPi);
}
} // namespace

Spectrum::Spectrum (const std::vector<double>& samples, double timeZeroIndex, double sampleRate)
    : numSamples ((int) samples.size()),
      binWidthHz (sampleRate / transformSizeFor (numSamples)),
      transform (transformSizeFor (numSamples))
{
    transform.fill (samples.data(), numSamples);
    transform.forward();

    const auto numBins = (size_t) transform.numBins();
    cumulativePower.resize (numBins + 1);
    unwrappedPhase.resize (numBins);
    cumulativePower[0] = 0.0;

    transform.visitBins ([this] (int k, std::complex<double> bin)
    {
        cumulativePower[(size_t) k + 1] = std::norm (bin);
        unwrappedPhase[(size_t) k] = std::arg (bin);
    });

    std::partial_sum (cumulativePower.begin(), cumulativePower.end(), cumulativePower.begin());

    // The stretch lies in [0, size / 2), so its raw phase turns by less than pi from bin to
    // bin and unwraps safely; the offset of time zero is added afterwards.
    unwrapInPlace (unwrappedPhase);
    const auto size = (double) transform.size();

    for (size_t k = 0; k < numBins; ++k)
        unwrappedPhase[k] += juce::MathConstants<double>::twoPi * (double) k * timeZeroIndex / size;
}

double Spectrum::interpolatedPower (double bin) const
{
    const auto k = std::clamp ((int) std::floor (bin), 0, transform.numBins() - 2);
    const auto fraction = std::clamp (bin - k, 0.0, 1.0);
    return powerOf (k) * (1.0 - fraction) + powerOf (k + 1) * fraction;
}

double Spectrum::meanPower (double lowHz, double highHz) const
{
    const auto lastBin = transform.numBins() - 1;
    const auto first = std::clamp ((int) std::ceil (binOf (lowHz)), 0, lastBin + 1);
    const auto end = std::clamp ((int) std::ceil (binOf (highHz)), 0, lastBin + 1);

    if (end - first < 2)
        return interpolatedPower (binOf (std::sqrt (lowHz * highHz)));

    return (cumulativePower[(size_t) end] - cumulativePower[(size_t) first]) / (end - first);
}

double Spectrum::cellPower (double centreHz) const
{
    const auto halfCell = std::exp2 (0.5 / FrequencyResponse::pointsPerOctave);
    return meanPower (centreHz / halfCell, centreHz * halfCell);
}

double Spectrum::phaseAt (double frequencyHz) const
{
    const auto bin = binOf (frequencyHz);
    const auto k = std::clamp ((int) std::floor (bin), 0, transform.numBins() - 2);
    const auto fraction = std::clamp (bin - k, 0.0, 1.0);
    return unwrappedPhase[(size_t) k] * (1.0 - fraction) + unwrappedPhase[(size_t) k + 1] * fraction;
}

std::vector<double> Spectrum::shiftedSamples (double shift) const
{
    const auto size = transform.size();
    RealFft shifted (size);
    const auto* from = transform.bins();
    auto* to = shifted.bins();

    for (int p = 0; p < transform.numBins(); ++p)
        to[p] = from[p] * std::polar (1.0 / size, juce::MathConstants<double>::twoPi * (double) transform.binAt (p) * shift / size);

    shifted.inverse();
    return { shifted.samples(), shifted.samples() + numSamples };
}
