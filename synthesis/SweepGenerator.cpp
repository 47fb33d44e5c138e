#include "SweepGenerator.h"
#include "HugePages.h"
#include "ParallelSlices.h"

#include <cmath>

#include <mutex>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float piFloat = 3.14159265358979323846f;

bool isExponential (const SweepParameters& p) { return p.sweepType == SweepType::Exponential; }

/** Writes sin (phase (t)) for the active samples; the phase laws start at exactly 0. */
void synthesise (const SweepParameters& p, float* active, int count)
{
    const double fs = p.sampleRate;

    if (isExponential (p))
    {
        const double L = p.sweepTimeSeconds / std::log (p.endFrequencyHz / p.startFrequencyHz);
        const double K = (p.startFrequencyHz * twoPi) * L;

        forEachSliceInParallel (count, [=] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                active[i] = (float) std::sin ((std::exp (((double) i / fs) / L) - 1.0) * K);
        });
    }
    else
    {
        const double k = (p.endFrequencyHz - p.startFrequencyHz) / p.sweepTimeSeconds * 0.5;
        const double f1 = p.startFrequencyHz;

        forEachSliceInParallel (count, [=] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
            {
                const double t = (double) i / fs;
                active[i] = (float) std::sin ((k * t * t + t * f1) * twoPi);
            }
        });
    }
}

/** The gain that brings the largest magnitude of the active samples to the requested level,
    or 1 for a silent sweep, which stays unchanged. The silences hold only zeros, so they need
    no searching. */
float gainToPeakLevel (const float* active, int length, double levelDbfs)
{
    std::vector<float> slicePeaks;
    std::mutex slicePeaksLock;

    forEachSliceInParallel (length, [&] (int begin, int end)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (active + begin, end - begin);
        const std::scoped_lock lock (slicePeaksLock);
        slicePeaks.push_back (std::max (std::abs (range.getStart()), std::abs (range.getEnd())));
    });

    const float peak = *std::max_element (slicePeaks.begin(), slicePeaks.end());
    return peak > 0.0f ? (float) std::pow (10.0, levelDbfs / 20.0) / peak : 1.0f;
}

/** The weights (float) std::exp (-k / D) for consecutive k, bit for bit, at a fraction of the
    cost of one std::exp per sample. A running product stays within a tiny relative bound of
    std::exp's result, re-anchored on std::exp every few thousand samples; wherever the product
    lies so close to a rounding boundary between two floats that the bound could change the
    rounding, std::exp decides. */
class EnvelopeWeights
{
public:
    EnvelopeWeights (double decaySamples, int firstK)
        : D (decaySamples), step (std::exp (-1.0 / decaySamples)), nextAnchor (firstK)
    {
    }

    float next (int k)
    {
        if (k == nextAnchor)
        {
            running = exactAt (k);
            nextAnchor = k + anchorInterval;
            return (float) running;
        }

        running *= step;
        const auto below = (float) (running * (1.0 - relativeBound));
        const auto above = (float) (running * (1.0 + relativeBound));
        return below == above ? below : (float) exactAt (k);
    }

private:
    double exactAt (int k) const { return std::exp ((double) -k / D); }

    // Each product step adds at most about 2.2e-16 of relative error and std::exp itself
    // errs by under one unit in the last place, so 4096 steps stay far inside this bound.
    static constexpr int anchorInterval = 4096;
    static constexpr double relativeBound = 1.0e-11;

    const double D;
    const double step;
    double running = 1.0;
    int nextAnchor;
};

bool isCrossing (float later, float earlier)
{
    return (later > 0.0f && earlier < 0.0f) || (later < 0.0f && earlier > 0.0f);
}
} // namespace

int SweepGenerator::findTrimPoint (const float* x, int a, int e)
{
    for (int j = e; j > a; --j)
    {
        if (x[j] == 0.0f)
            return j;

        if (isCrossing (x[j], x[j - 1]))
            return std::abs (x[j - 1]) < std::abs (x[j]) ? j - 1 : j;
    }

    return a;
}

SweepGenerator::Result SweepGenerator::generate (const SweepParameters& p)
{
    const int pre = toSamples (p.sampleRate, p.preSilenceSeconds);
    // A record whose sweep rounds to no sample still gets one active sample (the phase
    // laws make it 0.0), so the result keeps its invariants and nothing reads out of range.
    const int count = std::max (1, toSamples (p.sampleRate, p.sweepTimeSeconds));
    const int post = toSamples (p.sampleRate, p.postSilenceSeconds);
    const int total = pre + count + post;

    Result result;
    // Allocated cleared: memory this large comes from the system as zero pages, so the
    // silences need no pass of their own.
    result.sweep.setSize (1, total, false, true);
    float* x = result.sweep.getWritePointer (0);
    adviseHugePages (x, sizeof (float) * (size_t) total);

    synthesise (p, x + pre, count);

    const int a = pre;
    const int trimPoint = findTrimPoint (x, a, pre + count - 1);
    const int n = trimPoint - a + 1;
    // The trim point itself becomes 0.0, so the active sweep ends exactly on zero.
    juce::FloatVectorOperations::clear (x + trimPoint, pre + count - trimPoint);

    applyFades (p, result.sweep, a, n);
    const float gain = gainToPeakLevel (x + a, n, p.levelDbfs);
    result.inverse = applyGainAndMakeInverse (p, result.sweep, a, n, gain);
    result.activeStart = pre;
    result.activeLength = n;
    result.tailLength = post + (count - n);
    return result;
}

void SweepGenerator::applyFades (const SweepParameters& p, juce::AudioBuffer<float>& buffer, int start, int length)
{
    const int fadeIn = std::min (toSamples (p.sampleRate, p.fadeInSeconds), length);
    const int fadeOut = std::min (toSamples (p.sampleRate, p.fadeOutSeconds), length);
    const bool tukey = p.fadeShape == FadeShape::Tukey;
    float* x = buffer.getWritePointer (0);

    // Single precision throughout, so the weights are the same on every build.
    const auto rising = [tukey] (int i, int n)
    {
        return tukey ? (1.0f - std::cos (((float) i * piFloat) / (float) n)) * 0.5f
                     : (float) i / (float) n;
    };
    const auto falling = [tukey] (int i, int n)
    {
        return tukey ? (std::cos (((float) i * piFloat) / (float) n) + 1.0f) * 0.5f
                     : 1.0f - (float) i / (float) n;
    };

    for (int i = 0; i < fadeIn; ++i)
        x[start + i] *= rising (i, fadeIn);

    for (int i = 0; i < fadeOut; ++i)
        x[start + length - fadeOut + i] *= falling (i, fadeOut);
}

juce::AudioBuffer<float> SweepGenerator::applyGainAndMakeInverse (const SweepParameters& p,
                                                                 juce::AudioBuffer<float>& sweep,
                                                                 int a,
                                                                 int n,
                                                                 float gain)
{
    juce::AudioBuffer<float> inverse (1, n);
    float* x = sweep.getWritePointer (0);
    float* y = inverse.getWritePointer (0);
    adviseHugePages (y, sizeof (float) * (size_t) n);

    // One pass does both: each sweep sample is scaled first, and the inverse is then built from
    // the scaled value, exactly as if the level step had run over the whole sweep before.
    if (! isExponential (p))
    {
        // A linear sweep has a flat spectrum: its plain time reversal already deconvolves flat.
        // An exponential envelope here would tilt the measured response upwards by tens of dB.
        forEachSliceInParallel (n, [=] (int begin, int end)
        {
            for (int k = begin; k < end; ++k)
                y[k] = x[a + n - 1 - k] *= gain;
        });

        return inverse;
    }

    // The exponential sweep spends time in proportion to 1 / f; the envelope, falling from 1 to
    // f1 / f2 along the reversed sweep, restores a flat product spectrum.
    const double fs = p.sampleRate;
    const double R = std::log (p.endFrequencyHz / p.startFrequencyHz);
    const double D = (((double) n / fs) / R) * fs;

    forEachSliceInParallel (n, [=] (int begin, int end)
    {
        EnvelopeWeights weights (D, begin);

        for (int k = begin; k < end; ++k)
            y[k] = (x[a + n - 1 - k] *= gain) * weights.next (k);
    });

    return inverse;
}
