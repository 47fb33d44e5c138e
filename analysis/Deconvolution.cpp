#include "Deconvolution.h"
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// Kirkeby regularisation, relative to the largest power of the sweep's spectrum: far below any
// in-band power of the sweep (an exponential sweep's falls by 10 dB a decade, so even one from
// 1 Hz to 96 kHz stays 50 dB above), and as large as the largest power outside, where the sweep
// brings no energy and a plain division would only lift noise.
constexpr double inBandRegularisation = 1.0e-10;
constexpr double outOfBandRegularisation = 1.0;
constexpr double transitionOctaves = 0.5;

/** 0 inside the band, 1 from half an octave outside it on, rising between as a raised cosine
    over log frequency, so the regularisation leaves no sharp edge to ring. */
double outOfBandWeight (double frequencyHz, FrequencyBand band)
{
    if (frequencyHz >= band.lowHz && frequencyHz <= band.highHz)
        return 0.0;

    const auto transitionRatio = std::exp2 (transitionOctaves);

    if (frequencyHz <= band.lowHz / transitionRatio || frequencyHz >= band.highHz * transitionRatio)
        return 1.0;

    const auto octavesOutside = frequencyHz < band.lowHz ? std::log2 (band.lowHz / frequencyHz)
                                                         : std::log2 (frequencyHz / band.highHz);
    return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * octavesOutside / transitionOctaves);
}

/** Relative to the largest power. Interpolated linearly with the weight, so that it rises
    steeply at first: just outside the band the sweep's own power falls by tens of dB within a
    fraction of an octave, and a plain division there would lift noise as much. */
double relativeRegularisation (double frequencyHz, FrequencyBand band)
{
    const auto weight = outOfBandWeight (frequencyHz, band);
    return inBandRegularisation + (outOfBandRegularisation - inBandRegularisation) * weight;
}

/** The spectrum of x at the m / 2 + 1 frequencies of a transform of size m, by folding x onto m
    samples first: a spectrum sampled that coarsely needs no transform as long as the signal. */
void transformFolded (RealFft& transform, const float* x, int length)
{
    const auto m = transform.size();
    std::vector<double> folded ((size_t) m, 0.0);

    for (int i = 0; i < length; ++i)
        folded[(size_t) (i % m)] += x[i];

    transform.fill (folded.data(), m);
    transform.forward();
}

/** The level of sweep * inverse filter across the band: dividing by it puts the classic method
    in the system's own gain. The median of the bins, so that the fades at the band's edges,
    which cover many octaves of a linear sweep's low end, do not pull it down. */
double inverseFilterGain (const SweepReference& reference)
{
    const auto band = reference.band;
    const auto m = fastFftSize (std::max (1 << 16, (int) (1024.0 * reference.sampleRate / (band.highHz - band.lowHz))));

    RealFft sweep (m), inverse (m);
    transformFolded (sweep, reference.activeSweep.data(), reference.activeLength);
    transformFolded (inverse, reference.inverseFilter.data(), (int) reference.inverseFilter.size());

    std::vector<double> levels;

    for (int p = 0; p < sweep.numBins(); ++p)
    {
        const auto f = sweep.binAt (p) * reference.sampleRate / m;

        if (f >= band.lowHz && f <= band.highHz)
            levels.push_back (std::abs (sweep.bins()[p] * inverse.bins()[p]));
    }

    if (levels.empty())
        return 1.0;

    const auto middle = levels.begin() + (std::ptrdiff_t) levels.size() / 2;
    std::nth_element (levels.begin(), middle, levels.end());
    return *middle;
}

/** Multiplies the recording's spectrum by the filter that deconvolves it, each bin already
    divided by the transform size. Division: conj (S) / (|S|^2 + eps), delayed by
    activeLength - 1 samples so that the lags before time zero come out at the start of the
    buffer instead of wrapping to its end, just as with the inverse filter, which itself is
    activeLength samples long. The time-reversed sweep has exactly that spectrum, conj (S)
    times the delay. */
void applyDeconvolutionFilter (RealFft& spectrum, const SweepReference& reference, DeconvolutionMethod method)
{
    const auto n = spectrum.size();

    if (method == DeconvolutionMethod::inverseFilter)
    {
        const auto scale = 1.0 / (inverseFilterGain (reference) * n);
        spectrum.combineWithSpectrumOf (reference.inverseFilter.data(), (int) reference.inverseFilter.size(), false,
                                        [scale] (int, std::complex<double>& bin, std::complex<double> filter) { bin *= filter * scale; });
        return;
    }

    // A pass of its own, so that the spectrum is never whole in memory.
    const auto largestPower = spectrum.largestPowerInSpectrumOf (reference.activeSweep.data(), reference.activeLength, true);
    const auto binWidthHz = reference.sampleRate / n;
    const auto band = reference.band;

    spectrum.combineWithSpectrumOf (reference.activeSweep.data(), reference.activeLength, true,
                                    [largestPower, binWidthHz, band, n] (int k, std::complex<double>& bin, std::complex<double> reversedSweep)
    {
        const auto eps = largestPower * relativeRegularisation (k * binWidthHz, band);
        bin *= reversedSweep / ((std::norm (reversedSweep) + eps) * n);
    });
}

void report (const ProgressCallback& progress, double fraction)
{
    if (progress)
        progress (fraction);
}

/** Linear, not circular: the transform holds the whole result of the convolution. */
juce::int64 resultLengthFor (const std::vector<double>& recording, const SweepReference& reference)
{
    return (juce::int64) recording.size() + reference.activeLength - 1;
}

bool isTooLongToTransform (juce::int64 resultLength)
{
    return resultLength > std::numeric_limits<int>::max() / 2;
}

int deconvolutionSizeFor (const std::vector<double>& recording, const SweepReference& reference)
{
    if (isTooLongToTransform (resultLengthFor (recording, reference)))
        throw std::bad_alloc();

    return fastFftSize ((int) resultLengthFor (recording, reference));
}

/** The deconvolution of the recording that result holds as its first recordingLength samples. */
std::vector<double> deconvolveInPlace (RealFft& result, int recordingLength, const SweepReference& reference,
                                       DeconvolutionMethod method, const LagChoice& chooseLags, const ProgressCallback& progress)
{
    const auto resultLength = recordingLength + reference.activeLength - 1;
    result.forward();
    report (progress, 0.3);

    applyDeconvolutionFilter (result, reference, method);
    report (progress, 0.7);
    result.inverse();

    // Lag 0 (time zero) sits at the first active sample plus the filter's own delay.
    const auto offset = reference.activeStart + reference.activeLength - 1;
    const auto lags = chooseLags (result.samples(), { -offset, resultLength });
    auto h = result.moveOutSamples ((juce::int64) lags.firstLag + offset, lags.count, resultLength);
    report (progress, 1.0);
    return h;
}
} // namespace

juce::String toString (DeconvolutionMethod method)
{
    return method == DeconvolutionMethod::inverseFilter ? "inverse-filter" : "division";
}

std::optional<DeconvolutionMethod> deconvolutionMethodFromString (const juce::String& name)
{
    for (const auto method : { DeconvolutionMethod::division, DeconvolutionMethod::inverseFilter })
        if (name.trim().equalsIgnoreCase (toString (method)))
            return method;

    return {};
}

std::vector<double> deconvolve (const std::vector<double>& recording,
                                const SweepReference& reference,
                                DeconvolutionMethod method,
                                LagRange lags,
                                const ProgressCallback& progress)
{
    return deconvolve (recording, reference, method, [lags] (const double*, LagRange) { return lags; }, progress);
}

std::vector<double> deconvolve (const std::vector<double>& recording,
                                const SweepReference& reference,
                                DeconvolutionMethod method,
                                const LagChoice& chooseLags,
                                const ProgressCallback& progress)
{
    RealFft result (deconvolutionSizeFor (recording, reference));
    result.fill (recording.data(), (int) recording.size());
    return deconvolveInPlace (result, (int) recording.size(), reference, method, chooseLags, progress);
}

juce::int64 deconvolutionRoomFor (juce::int64 recordingLength)
{
    const auto longestResult = 2 * recordingLength - 1;

    if (recordingLength <= 0 || isTooLongToTransform (longestResult))
        return std::max<juce::int64> (0, recordingLength);

    return (juce::int64) RealFft::storageSize (fastFftSize ((int) longestResult));
}

std::vector<double> deconvolveReleasing (std::vector<double>& recording,
                                         const SweepReference& reference,
                                         DeconvolutionMethod method,
                                         const LagChoice& chooseLags,
                                         const ProgressCallback& progress)
{
    const auto size = deconvolutionSizeFor (recording, reference);
    const auto length = recording.size();

    if (recording.capacity() < RealFft::storageSize (size))
    {
        RealFft result (size);
        result.takeIn (recording);
        return deconvolveInPlace (result, (int) length, reference, method, chooseLags, progress);
    }

    // Growing within the capacity never moves the samples; it clears the rest of the transform.
    recording.resize (RealFft::storageSize (size));
    const juce::ScopeGuard shrinkBack { [&recording, length] { recording.resize (length); } };
    RealFft result (size, recording.data());
    return deconvolveInPlace (result, (int) length, reference, method, chooseLags, progress);
}
