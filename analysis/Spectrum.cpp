#include "Spectrum.h"
#include "Fft.h"
#include "FrequencyResponse.h"
#include "Measurements.h"

#include "synthesis/HugePages.h"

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

/** samples, grown to hold the transform of this size, where their capacity allows it; empty,
    leaving samples as they are, where it does not. */
std::vector<double> storageWithin (std::vector<double>& samples, int size)
{
    if (samples.capacity() < RealFft::storageSize (size))
        return {};

    // Growing within the capacity never moves the samples; it clears the rest of the transform.
    samples.resize (RealFft::storageSize (size));
    return std::move (samples);
}

RealFft transformIn (std::vector<double>& storage, int size)
{
    if (storage.empty())
        return RealFft (size);

    return RealFft (size, storage.data());
}
} // namespace

BinPowers::BinPowers (std::vector<double> powers, double binWidth)
    : binWidthHz (binWidth), cumulativePower (std::move (powers))
{
    cumulativePower.insert (cumulativePower.begin(), 0.0);
    std::partial_sum (cumulativePower.begin(), cumulativePower.end(), cumulativePower.begin());
}

double BinPowers::interpolatedPower (double bin) const
{
    const auto k = std::clamp ((int) std::floor (bin), 0, numBins() - 2);
    const auto fraction = std::clamp (bin - k, 0.0, 1.0);
    return powerOf (k) * (1.0 - fraction) + powerOf (k + 1) * fraction;
}

double BinPowers::meanPower (double lowHz, double highHz) const
{
    const auto lastBin = numBins() - 1;
    const auto first = std::clamp ((int) std::ceil (binOf (lowHz)), 0, lastBin + 1);
    const auto end = std::clamp ((int) std::ceil (binOf (highHz)), 0, lastBin + 1);

    if (end - first < 2)
        return interpolatedPower (binOf (std::sqrt (lowHz * highHz)));

    return (cumulativePower[(size_t) end] - cumulativePower[(size_t) first]) / (end - first);
}

double BinPowers::cellPower (double centreHz) const
{
    const auto halfCell = std::exp2 (0.5 / FrequencyResponse::pointsPerOctave);
    return meanPower (centreHz / halfCell, centreHz * halfCell);
}

//==============================================================================
Spectrum::Spectrum (std::vector<double> samples, double timeZeroIndex, double sampleRate, Phase phase)
    : numSamples ((int) samples.size()),
      binWidthHz (sampleRate / transformSizeFor (numSamples)),
      storage (storageWithin (samples, transformSizeFor (numSamples))),
      transform (transformIn (storage, transformSizeFor (numSamples))),
      powers ({}, binWidthHz)
{
    if (storage.empty())
        transform.takeIn (samples);

    samples = {};
    transform.forward();

    const auto numBins = (size_t) transform.numBins();
    auto power = vectorOnHugePages<double> (numBins + 1);
    power.resize (numBins);

    if (phase == Phase::notNeeded)
    {
        transform.visitBins ([&] (int k, std::complex<double> bin) { power[(size_t) k] = std::norm (bin); });
        powers = BinPowers (std::move (power), binWidthHz);
        return;
    }

    unwrappedPhase = vectorOnHugePages<double> (numBins);
    unwrappedPhase.resize (numBins);

    transform.visitBins ([&] (int k, std::complex<double> bin)
    {
        power[(size_t) k] = std::norm (bin);
        unwrappedPhase[(size_t) k] = std::arg (bin);
    });

    powers = BinPowers (std::move (power), binWidthHz);

    // The stretch lies in [0, size / 2), so its raw phase turns by less than pi from bin to
    // bin and unwraps safely; the offset of time zero is added afterwards.
    unwrapPhaseInPlace (unwrappedPhase);
    const auto size = (double) transform.size();

    for (size_t k = 0; k < numBins; ++k)
        unwrappedPhase[k] += juce::MathConstants<double>::twoPi * (double) k * timeZeroIndex / size;
}

size_t Spectrum::roomFor (int numSamples)
{
    return RealFft::storageSize (transformSizeFor (numSamples));
}

double Spectrum::phaseAt (double frequencyHz) const
{
    jassert (! unwrappedPhase.empty());
    return linearlyInterpolated (unwrappedPhase, frequencyHz / binWidthHz);
}

std::vector<double> Spectrum::shiftedSamples (double shift) const
{
    const auto size = transform.size();
    RealFft shifted (size);
    const auto* from = transform.bins();
    auto* to = shifted.bins();

    // e^(2 pi i k shift / size) / size for bin k = a + step b, as the product of two short tables'
    // entries: a sine and cosine for every bin would cost more than the transforms.
    const auto step = (int) std::ceil (std::sqrt ((double) transform.numBins()));
    const auto turn = juce::MathConstants<double>::twoPi * shift / size;
    std::vector<std::complex<double>> fine ((size_t) step), coarse ((size_t) (transform.numBins() / step + 1));

    for (size_t a = 0; a < fine.size(); ++a)
        fine[a] = std::polar (1.0 / size, turn * (double) a);

    for (size_t b = 0; b < coarse.size(); ++b)
        coarse[b] = std::polar (1.0, turn * (double) step * (double) b);

    for (int p = 0; p < transform.numBins(); ++p)
    {
        const auto k = transform.binAt (p);
        to[p] = from[p] * (fine[(size_t) (k % step)] * coarse[(size_t) (k / step)]);
    }

    shifted.inverse();
    return { shifted.samples(), shifted.samples() + numSamples };
}
