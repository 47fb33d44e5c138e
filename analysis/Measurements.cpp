#include "Measurements.h"

#include "synthesis/HugePages.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Half-width of the interpolation kernel in samples; its Hann window keeps the error far below
// the figures' resolution for signals up to 0.45 of the sample rate.
constexpr int kernelHalfWidth = 32;
constexpr int goldenSectionSteps = 60;

constexpr double silenceDb = -400.0;

/** At most the given decimals, without trailing zeros: 0.5, 12, 0.021. */
juce::String trimmedNumber (double value, int decimals)
{
    const auto text = juce::String (value, decimals).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

double windowedSinc (double t)
{
    if (std::abs (t) >= kernelHalfWidth)
        return 0.0;

    const auto window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * t / kernelHalfWidth);
    return t == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t) * window;
}

double interpolatedAt (const std::vector<double>& x, double t)
{
    const auto centre = (int) std::floor (t);
    const auto first = std::max (0, centre - kernelHalfWidth + 1);
    const auto last = std::min ((int) x.size() - 1, centre + kernelHalfWidth);
    double sum = 0.0;

    for (int m = first; m <= last; ++m)
        sum += x[(size_t) m] * windowedSinc (t - m);

    return sum;
}
} // namespace

ClipCount countClipped (const std::vector<double>& x, double level)
{
    ClipCount clips;

    for (size_t i = 0; i < x.size(); ++i)
    {
        if (std::abs (x[i]) >= level)
        {
            if (clips.count++ == 0)
                clips.firstIndex = (int) i;
        }
    }

    return clips;
}

double largestMagnitude (const std::vector<double>& x)
{
    double largest = 0.0;

    for (const auto v : x)
        largest = std::max (largest, std::abs (v));

    return largest;
}

int peakIndex (const std::vector<double>& x, int begin, int end)
{
    const auto byMagnitude = [] (double a, double b) { return std::abs (a) < std::abs (b); };
    return (int) (std::max_element (x.begin() + begin, x.begin() + end, byMagnitude) - x.begin());
}

double interpolatedPeakPosition (const std::vector<double>& x, int peak)
{
    // Golden-section search for the largest magnitude within a sample either side: the main
    // lobe of a band-limited pulse is wider than that, so there is one maximum to find.
    const auto ratio = (std::sqrt (5.0) - 1.0) / 2.0;
    const auto magnitudeAt = [&] (double t) { return std::abs (interpolatedAt (x, t)); };
    double low = peak - 1.0, high = peak + 1.0;

    for (int step = 0; step < goldenSectionSteps; ++step)
    {
        const auto left = high - ratio * (high - low);
        const auto right = low + ratio * (high - low);

        if (magnitudeAt (left) < magnitudeAt (right))
            low = left;
        else
            high = right;
    }

    return 0.5 * (low + high);
}

double rms (const std::vector<double>& x, int begin, int end)
{
    if (end <= begin)
        return 0.0;

    double sum = 0.0;

    for (int i = begin; i < end; ++i)
        sum += x[(size_t) i] * x[(size_t) i];

    return std::sqrt (sum / (end - begin));
}

int endOfSignalAbove (const std::vector<double>& x, int begin, int end, double threshold, int blockLength)
{
    auto signalEnd = begin;

    for (int block = begin; block < end; block += blockLength)
    {
        const auto blockEnd = std::min (end, block + blockLength);

        if (rms (x, block, blockEnd) > threshold)
            signalEnd = blockEnd;
    }

    return signalEnd;
}

std::vector<double> taperedStretch (const std::vector<double>& x, int begin, int end, int fadeIn, int fadeOut, size_t roomSamples)
{
    const auto length = end - begin;
    auto stretch = vectorOnHugePages<double> (std::max ((size_t) std::max (0, length), roomSamples));
    stretch.resize ((size_t) std::max (0, length));

    for (int i = 0; i < length; ++i)
    {
        const auto source = begin + i;

        if (source < 0 || source >= (int) x.size())
            continue;

        auto weight = 1.0;

        if (i < fadeIn)
            weight = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 0.5) / fadeIn);
        else if (i >= length - fadeOut)
            weight = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (length - i - 0.5) / fadeOut);

        stretch[(size_t) i] = x[(size_t) source] * weight;
    }

    return stretch;
}

double linearlyInterpolated (const std::vector<double>& x, double index)
{
    const auto k = (int) std::clamp (std::floor (index), 0.0, (double) x.size() - 2.0);
    const auto fraction = std::clamp (index - k, 0.0, 1.0);
    return x[(size_t) k] * (1.0 - fraction) + x[(size_t) k + 1] * fraction;
}

void unwrapPhaseInPlace (std::vector<double>& radians)
{
    for (size_t k = 1; k < radians.size(); ++k)
        radians[k] -= juce::MathConstants<double>::twoPi * std::round ((radians[k] - radians[k - 1]) / juce::MathConstants<double>::twoPi);
}

juce::String millisecondsText (double seconds, int decimals)
{
    return trimmedNumber (seconds * 1000.0, decimals) + " ms";
}

juce::String hertzText (double hz)
{
    return hz >= 1000.0 ? trimmedNumber (hz / 1000.0, 2) + " kHz" : trimmedNumber (hz, 1) + " Hz";
}

double peakEnergyOf (const std::vector<float>& impulseResponse)
{
    double peakEnergy = 0.0;

    for (auto sample : impulseResponse)
        peakEnergy = std::max (peakEnergy, (double) sample * sample);

    return peakEnergy;
}

double energyDb (float sample, double peakEnergy)
{
    return peakEnergy > 0.0 ? 10.0 * std::log10 ((double) sample * sample / peakEnergy)
                            : -std::numeric_limits<double>::infinity();
}

std::vector<double> energyTimeCurveDb (const std::vector<float>& impulseResponse)
{
    const auto peakEnergy = peakEnergyOf (impulseResponse);
    std::vector<double> levels;
    levels.reserve (impulseResponse.size());

    for (auto sample : impulseResponse)
        levels.push_back (energyDb (sample, peakEnergy));

    return levels;
}

double toDb (double magnitude)
{
    return magnitude > 0.0 ? std::max (silenceDb, 20.0 * std::log10 (magnitude)) : silenceDb;
}

double powerToDb (double power)
{
    return power > 0.0 ? std::max (silenceDb, 10.0 * std::log10 (power)) : silenceDb;
}

double dbToPower (double levelDb)
{
    return std::pow (10.0, levelDb / 10.0);
}
