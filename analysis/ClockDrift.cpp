#include "ClockDrift.h"
#include "Fft.h"
#include "Measurements.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace
{
// Sub-bands per octave of an exponential sweep; a linear sweep's take the same shares of time.
constexpr double subBandsPerOctave = 3.0;
constexpr int fewestSubBands = 3;

// The sub-bands are checked in thirds, each fitted alone, where there are enough for that.
constexpr int checkedParts = 3;
constexpr int subBandsPerPart = 4;

// A sub-band's envelope must fit within the stretch, this many of its standard deviations either side.
constexpr double envelopeSpreads = 4.0;

// Sub-bands this far below the strongest hold too little of the response for an arrival time.
constexpr double weakestSubBandDb = -40.0;

// The robust fit leaves out an arrival further from the line than this many spreads of the
// arrivals (the median distance, scaled to a standard deviation, at least a twentieth of a
// sample): a resonance or a reflection that outweighs the direct sound in its band.
constexpr double biweightSpreads = 4.685;
constexpr double medianToSpread = 1.4826;
constexpr double smallestSpreadSamples = 0.05;
constexpr int robustIterations = 10;

struct SubBandArrival
{
    double leverSeconds = 0.0;   // t + f dt/df at the sub-band's centre
    double arrivalSamples = 0.0; // the envelope's peak
    double weight = 0.0;         // inverse of the arrival's variance, up to a common factor
};

/** t + f dt/df: how much later, per unit of drift, a frequency arrives. The recording of a
    sweep stretched by 1 + e holds frequency f at (1 + e) t (f (1 + e)). */
double leverSeconds (const SweepLaw& law, double frequencyHz)
{
    const auto dtdf = law.type == SweepType::Exponential ? law.rateConstantSeconds() / frequencyHz
                                                         : law.activeSeconds / (law.endFrequencyHz - law.startFrequencyHz);
    return law.secondsAt (frequencyHz) + frequencyHz * dtdf;
}

/** Index of the largest power, moved by the vertex of the parabola through the logarithms of
    it and its neighbours: exact for the Gaussian envelope of a Gaussian band. */
double envelopePeak (const std::vector<double>& power)
{
    const auto i = (int) (std::max_element (power.begin(), power.end()) - power.begin());

    if (i == 0 || i + 1 == (int) power.size() || power[(size_t) i - 1] <= 0.0 || power[(size_t) i + 1] <= 0.0)
        return i;

    const auto a = std::log (power[(size_t) i - 1]), b = std::log (power[(size_t) i]), c = std::log (power[(size_t) i + 1]);
    const auto curvature = a - 2.0 * b + c;
    return curvature < 0.0 ? i + 0.5 * (a - c) / curvature : i;
}

/** The squared envelope of the stretch under a Gaussian band around centreHz: the band-passed
    signal and its Hilbert transform, each from the stretch's spectrum. */
std::vector<double> bandEnvelopePower (const RealFft& spectrum, RealFft& work, int length, double sampleRate,
                                       double centreHz, double spreadHz)
{
    const auto n = work.size();
    std::vector<double> power ((size_t) length, 0.0);

    for (const auto quadrature : { false, true })
    {
        std::copy (spectrum.bins(), spectrum.bins() + spectrum.numBins(), work.bins());
        auto* bins = work.bins();

        for (int p = 0; p < work.numBins(); ++p)
        {
            const auto k = work.binAt (p);
            const auto offset = (k * sampleRate / n - centreHz) / spreadHz;
            const auto gain = std::exp (-0.5 * offset * offset) / n;
            const auto isEdge = k == 0 || k == n / 2;
            bins[p] *= quadrature ? (isEdge ? 0.0 : std::complex<double> (0.0, -gain)) : std::complex<double> (gain);
        }

        work.inverse();

        for (int i = 0; i < length; ++i)
            power[(size_t) i] += work.samples()[i] * work.samples()[i];
    }

    return power;
}

std::vector<SubBandArrival> subBandArrivals (const std::vector<double>& stretch, double sampleRate, const SweepLaw& timing, FrequencyBand band)
{
    const auto length = (int) stretch.size();
    const auto n = fastFftSize (2 * length);
    RealFft spectrum (n), work (n);
    spectrum.fill (stretch.data(), length);
    spectrum.forward();

    const auto firstSeconds = timing.secondsAt (band.lowHz), lastSeconds = timing.secondsAt (band.highHz);
    const auto count = std::max (fewestSubBands, (int) std::round (subBandsPerOctave * std::log2 (band.highHz / band.lowHz)));
    const auto slice = (lastSeconds - firstSeconds) / count;

    std::vector<SubBandArrival> arrivals;
    std::vector<double> peakPowers;

    for (int i = 0; i < count; ++i)
    {
        const auto start = firstSeconds + i * slice;
        const auto centreHz = timing.frequencyAt (start + 0.5 * slice);
        const auto spreadHz = 0.5 * (timing.frequencyAt (start + slice) - timing.frequencyAt (start));
        const auto envelopeSpreadSamples = sampleRate / (juce::MathConstants<double>::twoPi * spreadHz);

        if (2.0 * envelopeSpreads * envelopeSpreadSamples > length)
            continue;

        const auto power = bandEnvelopePower (spectrum, work, length, sampleRate, centreHz, spreadHz);
        arrivals.push_back ({ leverSeconds (timing, centreHz), envelopePeak (power), spreadHz * spreadHz });
        peakPowers.push_back (*std::max_element (power.begin(), power.end()));
    }

    const auto strongest = peakPowers.empty() ? 0.0 : *std::max_element (peakPowers.begin(), peakPowers.end());

    for (size_t i = arrivals.size(); i-- > 0;)
        if (peakPowers[i] < strongest * dbToPower (weakestSubBandDb))
            arrivals.erase (arrivals.begin() + (std::ptrdiff_t) i);

    return arrivals;
}

struct ArrivalFit
{
    double slope = 0.0, intercept = 0.0, slopeError = 0.0;

    double at (double x) const { return intercept + slope * x; }
};

double median (std::vector<double> values)
{
    const auto middle = values.begin() + (std::ptrdiff_t) values.size() / 2;
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** The median of the slopes between every two arrivals (Theil and Sen), through the median
    intercept: a start that the few sub-bands that a resonance delays cannot move. */
ArrivalFit medianFit (const std::vector<SubBandArrival>& arrivals)
{
    std::vector<double> slopes;

    for (size_t i = 0; i < arrivals.size(); ++i)
        for (size_t j = i + 1; j < arrivals.size(); ++j)
            slopes.push_back ((arrivals[j].arrivalSamples - arrivals[i].arrivalSamples) / (arrivals[j].leverSeconds - arrivals[i].leverSeconds));

    ArrivalFit fit;
    fit.slope = median (slopes);

    std::vector<double> intercepts;

    for (const auto& a : arrivals)
        intercepts.push_back (a.arrivalSamples - fit.slope * a.leverSeconds);

    fit.intercept = median (intercepts);
    return fit;
}

/** Least squares with the given weights; the slope's standard error from the residuals. */
ArrivalFit weightedFit (const std::vector<SubBandArrival>& arrivals, const std::vector<double>& weights)
{
    double sw = 0.0, sx = 0.0, sy = 0.0;

    for (size_t i = 0; i < arrivals.size(); ++i)
    {
        sw += weights[i];
        sx += weights[i] * arrivals[i].leverSeconds;
        sy += weights[i] * arrivals[i].arrivalSamples;
    }

    const auto meanX = sx / sw, meanY = sy / sw;
    double sxx = 0.0, sxy = 0.0, used = 0.0;

    for (size_t i = 0; i < arrivals.size(); ++i)
    {
        sxx += weights[i] * juce::square (arrivals[i].leverSeconds - meanX);
        sxy += weights[i] * (arrivals[i].leverSeconds - meanX) * (arrivals[i].arrivalSamples - meanY);
        used += weights[i] > 0.0 ? 1.0 : 0.0;
    }

    ArrivalFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = meanY - fit.slope * meanX;

    double squares = 0.0;

    for (size_t i = 0; i < arrivals.size(); ++i)
        squares += weights[i] * juce::square (arrivals[i].arrivalSamples - fit.at (arrivals[i].leverSeconds));

    fit.slopeError = std::sqrt (squares / std::max (1.0, used - 2.0) / sxx);
    return fit;
}

/** Tukey's biweight, iterated from the median fit: each arrival counts by its precision and
    not at all once it lies far beyond the spread of the others. */
ArrivalFit robustFit (const std::vector<SubBandArrival>& arrivals)
{
    auto fit = medianFit (arrivals);
    std::vector<double> weights (arrivals.size());

    for (int iteration = 0; iteration < robustIterations; ++iteration)
    {
        std::vector<double> residuals;

        for (const auto& a : arrivals)
            residuals.push_back (std::abs (a.arrivalSamples - fit.at (a.leverSeconds)));

        const auto limit = biweightSpreads * std::max (medianToSpread * median (residuals), smallestSpreadSamples);

        for (size_t i = 0; i < arrivals.size(); ++i)
            weights[i] = residuals[i] < limit ? arrivals[i].weight * juce::square (1.0 - juce::square (residuals[i] / limit)) : 0.0;

        fit = weightedFit (arrivals, weights);
    }

    return fit;
}
/** How far the slope of any third of the sub-bands, fitted alone, lies from the slope of all:
    a drift stretches every part of the band alike, while a delay of the system's own that
    changes with frequency (a resonance, a crossover), which the whole fit may take for a drift,
    seldom does. This bounds that error where the fit's own residuals, which a smooth change of
    delay leaves small, would not. */
double partsDisagreement (const std::vector<SubBandArrival>& arrivals, double wholeSlope)
{
    const auto parts = (int) arrivals.size() >= subBandsPerPart * checkedParts ? checkedParts : 2;
    double largest = 0.0;

    for (int part = 0; part < parts; ++part)
    {
        const auto begin = arrivals.begin() + (std::ptrdiff_t) (arrivals.size() * (size_t) part / (size_t) parts);
        const auto end = arrivals.begin() + (std::ptrdiff_t) (arrivals.size() * (size_t) (part + 1) / (size_t) parts);
        const std::vector<SubBandArrival> some (begin, end);

        if ((int) some.size() < fewestSubBands)
            return std::numeric_limits<double>::infinity();

        largest = std::max (largest, std::abs (robustFit (some).slope - wholeSlope));
    }

    return largest;
}
} // namespace

std::optional<ClockDrift> measureClockDrift (const std::vector<double>& h,
                                             int peakIndex,
                                             int reach,
                                             double sampleRate,
                                             const SweepLaw& timing,
                                             FrequencyBand band)
{
    if (reach < 2 || band.highHz <= band.lowHz)
        return {};

    const auto stretch = taperedStretch (h, peakIndex - reach, peakIndex + reach + 1, reach / 2, reach / 2);
    auto arrivals = subBandArrivals (stretch, sampleRate, timing, band);

    if ((int) arrivals.size() < fewestSubBands)
        return {};

    const auto fit = robustFit (arrivals);
    const auto toPpm = 1.0e6 / sampleRate;
    return ClockDrift { fit.slope * toPpm, std::max (fit.slopeError, partsDisagreement (arrivals, fit.slope)) * toPpm };
}

std::vector<double> onPlayersClock (const std::vector<double>& recording, double driftPpm)
{
    const auto ratio = 1.0 + driftPpm * 1.0e-6;
    std::vector<double> resampled ((size_t) std::llround ((double) recording.size() / ratio));

    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_HI_PREC_CLOCK);
    size_t written = 0;
    const auto error = soxr_oneshot (ratio, 1.0, 1, recording.data(), recording.size(), nullptr,
                                     resampled.data(), resampled.size(), &written, &io, &quality, nullptr);

    if (error != nullptr)
        throw std::runtime_error (std::string ("The resampler failed: ") + error);

    resampled.resize (written);
    return resampled;
}

std::optional<DriftSetting> driftSettingFromString (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.equalsIgnoreCase ("auto"))
        return DriftSetting { DriftSetting::Mode::automatic, 0.0 };

    if (trimmed.equalsIgnoreCase ("off"))
        return DriftSetting { DriftSetting::Mode::off, 0.0 };

    const auto number = (trimmed.endsWithIgnoreCase ("ppm") ? trimmed.dropLastCharacters (3).trim() : trimmed).toStdString();
    char* end = nullptr;
    const auto ppm = std::strtod (number.c_str(), &end);

    if (number.empty() || end != number.c_str() + number.size() || ! std::isfinite (ppm) || std::abs (ppm) > ClockDrift::largestPpm)
        return {};

    return DriftSetting { DriftSetting::Mode::given, ppm };
}

juce::String toString (const DriftSetting& setting)
{
    switch (setting.mode)
    {
        case DriftSetting::Mode::automatic: return "auto";
        case DriftSetting::Mode::off:       return "off";
        case DriftSetting::Mode::given:     break;
    }

    return juce::String (setting.ppm) + " ppm";
}
