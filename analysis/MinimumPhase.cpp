#include "MinimumPhase.h"
#include "Fft.h"
#include "Measurements.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <new>

namespace
{
constexpr int shortestCepstrumSize = 1 << 16;
constexpr int cepstrumPadding = 4;

// The log of a zero magnitude is minus infinity: magnitudes are held at least this far below
// the largest, well under any measurement's noise.
constexpr double deepestMagnitudeDb = -200.0;

int cepstrumSizeFor (size_t numSamples)
{
    return juce::nextPowerOfTwo (std::max (shortestCepstrumSize, cepstrumPadding * (int) numSamples));
}

/** Turns bins of a spectrum into the log of their magnitudes. */
void takeLogMagnitudes (std::complex<double>* bins, int numBins)
{
    double largest = 0.0;

    for (int k = 0; k < numBins; ++k)
        largest = std::max (largest, std::abs (bins[k]));

    const auto smallest = std::max (largest * std::pow (10.0, deepestMagnitudeDb / 20.0), std::numeric_limits<double>::min());

    for (int k = 0; k < numBins; ++k)
        bins[k] = std::log (std::max (std::abs (bins[k]), smallest));
}

/** The real cepstrum (times the size) folded onto positive times and scaled back: its
    transform is the log spectrum of the minimum-phase system. */
void foldCepstrum (double* cepstrum, int size)
{
    const auto scale = 1.0 / size;
    cepstrum[0] *= scale;
    cepstrum[size / 2] *= scale;

    for (int n = 1; n < size / 2; ++n)
        cepstrum[n] *= 2.0 * scale;

    std::fill (cepstrum + size / 2 + 1, cepstrum + size, 0.0);
}

/** Turns the spectrum in buffer into the log spectrum of the minimum-phase system of its
    magnitude. */
void takeMinimumPhaseLogSpectrum (FftBuffer& buffer, const RealFftPlan& plan)
{
    takeLogMagnitudes (buffer.bins(), buffer.numBins());
    plan.inverse (buffer);
    foldCepstrum (buffer.samples(), buffer.size());
    plan.forward (buffer);
}

struct PhaseOnBins
{
    std::vector<double> minimumPhase;          // at bin k
    std::vector<double> excessGroupDelayTimes; // in samples, half-way between bins k and k + 1
};

PhaseOnBins phaseOnBins (const std::vector<double>& samples, int size)
{
    const auto& plan = RealFftPlan::ofSize (size);
    FftBuffer buffer (size);
    const auto numBins = buffer.numBins();

    buffer.fill (samples, 0, (int) samples.size());
    plan.forward (buffer);
    std::vector<std::complex<double>> excess (buffer.bins(), buffer.bins() + numBins);

    takeMinimumPhaseLogSpectrum (buffer, plan);

    PhaseOnBins phase;
    phase.minimumPhase.resize ((size_t) numBins);
    phase.excessGroupDelayTimes.resize ((size_t) numBins - 1);

    // The spectrum turns into the excess-phase response, once its minimum phase is taken out.
    for (int k = 0; k < numBins; ++k)
    {
        phase.minimumPhase[(size_t) k] = buffer.bins()[k].imag();
        excess[(size_t) k] *= std::polar (1.0, -phase.minimumPhase[(size_t) k]);
    }

    // The excess phase turns by less than pi from bin to bin (the samples lie within the first
    // quarter of the transform), so the angle between neighbours is its step, with no unwrapping.
    const auto binStep = juce::MathConstants<double>::twoPi / size;

    for (size_t k = 0; k + 1 < excess.size(); ++k)
        phase.excessGroupDelayTimes[k] = -std::arg (excess[k + 1] * std::conj (excess[k])) / binStep;

    return phase;
}
MinimumPhaseResponse phaseOnGrid (const std::vector<double>& samples, int timeZeroIndex, double sampleRate, FrequencyBand band)
{
    const auto size = cepstrumSizeFor (samples.size());
    const auto onBins = phaseOnBins (samples, size);
    const auto binWidthHz = sampleRate / size;

    MinimumPhaseResponse response;
    response.frequenciesHz = logFrequencyGrid ({ band.lowHz, std::min (band.highHz, sampleRate / 2.0) });

    for (const auto f : response.frequenciesHz)
    {
        const auto bin = f / binWidthHz;
        response.minimumPhaseRadians.push_back (linearlyInterpolated (onBins.minimumPhase, bin));
        response.excessGroupDelaySeconds.push_back ((linearlyInterpolated (onBins.excessGroupDelayTimes, bin - 0.5) - timeZeroIndex) / sampleRate);
    }

    return response;
}
} // namespace

MinimumPhaseOrError minimumPhaseOf (const std::vector<double>& samples, int timeZeroIndex, double sampleRate, FrequencyBand band)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return { {}, "The sample rate must be a positive number." };

    if (! (band.lowHz > 0.0) || ! (band.lowHz <= std::min (band.highHz, sampleRate / 2.0)))
        return { {}, "The frequency band must start above 0 Hz and at most at both its end and half the sample rate." };

    if (const auto problem = problemWithImpulseResponse (samples); problem.isNotEmpty())
        return { {}, problem };

    try
    {
        return { phaseOnGrid (samples, timeZeroIndex, sampleRate, band), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, "Not enough memory for the minimum phase of a response of " + juce::String (samples.size()) + " samples." };
    }
}

MinimumPhaseOrError minimumPhaseOf (const GatedResponse& gated)
{
    const auto& grid = gated.response.frequenciesHz;
    const FrequencyBand band { grid.empty() ? 0.0 : grid.front(), grid.empty() ? 0.0 : grid.back() };
    return minimumPhaseOf (gated.samples, gated.timeZeroIndex, gated.sampleRate, band);
}

std::vector<double> minimumPhaseImpulseResponse (const std::vector<double>& magnitudes, int length)
{
    const auto size = 2 * ((int) magnitudes.size() - 1);
    const auto& plan = RealFftPlan::ofSize (size);
    FftBuffer buffer (size);
    const auto numBins = buffer.numBins();

    std::copy (magnitudes.begin(), magnitudes.end(), buffer.bins());
    takeMinimumPhaseLogSpectrum (buffer, plan);

    for (int k = 0; k < numBins; ++k)
        buffer.bins()[k] = std::exp (buffer.bins()[k]);

    plan.inverse (buffer);
    std::vector<double> samples (buffer.samples(), buffer.samples() + std::min (length, size));

    for (auto& sample : samples)
        sample /= size;

    return samples;
}
