#include "SoundLevel.h"

#include "Fft.h"
#include "Measurements.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double referencePressurePa = 20.0e-6;

// Calibrators take a moment to settle after they are switched on or put on the microphone:
// the first and last tenth of the recording are left out, and at most ten seconds of the
// rest are measured.
constexpr double settlingFraction = 0.1;
constexpr double longestToneSeconds = 10.0;
constexpr double shortestToneSeconds = 0.5;

constexpr double lowestToneHz = 20.0;
constexpr double highestToneHz = 20000.0;

// The band whose power is the tone's: ±5 % of its frequency, and at least the main lobe of the
// Hann window and its first side lobes either side.
constexpr double toneBandFraction = 0.05;
constexpr int fewestToneBandBins = 4;

// The tone must hold this share of the power (10 dB above everything else), or it is no
// calibrator's.
constexpr double smallestToneShare = 10.0 / 11.0;

constexpr double silentLevel = 1.0 / 2147483648.0;

CalibratorToneOrError toneFailure (const juce::String& error) { return { {}, error }; }

/** Powers of the one-sided spectrum of x[begin, end) under a Hann window, scaled so that their
    sum is the stretch's mean square. */
std::vector<double> windowedPowers (const std::vector<double>& x, int begin, int end)
{
    const auto length = end - begin;
    RealFft transform (fastFftSize (length + (length & 1)));
    std::vector<double> windowed ((size_t) length);
    double windowPower = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / length);
        windowed[(size_t) i] = x[(size_t) (begin + i)] * w;
        windowPower += w * w;
    }

    transform.fill (windowed.data(), length);
    transform.forward();

    const auto n = transform.size();
    std::vector<double> powers ((size_t) transform.numBins());

    for (int p = 0; p < transform.numBins(); ++p)
    {
        const auto k = transform.binAt (p);
        const auto oneSided = (k == 0 || k == n / 2) ? 1.0 : 2.0;
        powers[(size_t) k] = oneSided * std::norm (transform.bins()[p]) / ((double) n * windowPower);
    }

    return powers;
}

double sumOf (const std::vector<double>& x, int begin, int end)
{
    double sum = 0.0;

    for (int k = std::max (0, begin); k < std::min ((int) x.size(), end); ++k)
        sum += x[(size_t) k];

    return sum;
}
} // namespace

CalibratorToneOrError measureCalibratorTone (const std::vector<double>& recording, double sampleRate, double clipLevel)
{
    if ((double) recording.size() < shortestToneSeconds * sampleRate / (1.0 - 2.0 * settlingFraction))
        return toneFailure ("The recording is too short to measure a tone: record at least a second of the calibrator.");

    if (std::any_of (recording.begin(), recording.end(), [] (double v) { return ! std::isfinite (v); }))
        return toneFailure ("The recording holds NaN or infinite samples.");

    if (largestMagnitude (recording) < silentLevel)
        return toneFailure ("The recording is silent: is the calibrator on, and the input the one it is on?");

    if (const auto clips = countClipped (recording, clipLevel); clips.count > 0)
        return toneFailure ("The recording is clipped (" + juce::String (clips.count) + " samples at full scale, the first at "
                            + juce::String (clips.firstIndex / sampleRate, 3) + " s): turn the input down and record the calibrator again.");

    const auto settled = (int) (recording.size() * settlingFraction);
    const auto middle = (int) recording.size() / 2;
    const auto halfLength = std::min (middle - settled, (int) (longestToneSeconds * sampleRate / 2.0));
    const auto powers = windowedPowers (recording, middle - halfLength, middle + halfLength);
    const auto binWidthHz = sampleRate / (2.0 * ((double) powers.size() - 1.0));

    const auto lowest = (int) std::ceil (lowestToneHz / binWidthHz);
    const auto highest = std::min ((int) powers.size() - 1, (int) (std::min (highestToneHz, 0.45 * sampleRate) / binWidthHz));
    const auto peak = peakIndex (powers, lowest, highest + 1);
    const auto reach = std::max (fewestToneBandBins, (int) std::ceil (peak * toneBandFraction));

    const auto tonePower = sumOf (powers, peak - reach, peak + reach + 1);
    const auto totalPower = sumOf (powers, 1, (int) powers.size());
    const auto frequencyHz = peak * binWidthHz;

    if (tonePower < smallestToneShare * totalPower)
        return toneFailure ("The recording holds no steady tone: the strongest, near " + hertzText (frequencyHz) + ", holds "
                            + juce::String (std::lround (100.0 * tonePower / totalPower)) + " % of its power, and a calibrator's at least "
                            + juce::String (std::lround (100.0 * smallestToneShare)) + " %. Record the calibrator alone, seated on the microphone.");

    // The peak bin's neighbours place the tone between bins (their power-weighted centre).
    const auto centre = [&]
    {
        double weighted = 0.0;

        for (int k = peak - 1; k <= peak + 1; ++k)
            weighted += k * powers[(size_t) k];

        return weighted / sumOf (powers, peak - 1, peak + 2);
    }();

    // AES17: a full-scale sine, of mean square 1/2, reads 0 dBFS.
    return { CalibratorTone { centre * binWidthHz, powerToDb (2.0 * tonePower) }, {} };
}

double splAtFullScale (double calibratorSplDb, double toneLevelDbfs)
{
    return calibratorSplDb - toneLevelDbfs;
}

double splAtFullScaleFromSensitivity (double sensitivityMvPerPa, double fullScaleVolts)
{
    const auto pressureAtFullScalePa = fullScaleVolts / (sensitivityMvPerPa / 1000.0);
    return 20.0 * std::log10 (pressureAtFullScalePa / referencePressurePa);
}
