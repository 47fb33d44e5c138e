#include "HarmonicAnalysis.h"
#include "Measurements.h"
#include "Spectrum.h"

#include <algorithm>
#include <cmath>

namespace
{
struct HarmonicWindow
{
    int centreLag;     // the harmonic's time zero, rounded to a sample
    double fraction;   // what the rounding left: the true time zero is centreLag + fraction
    int before, after; // samples either side of centreLag, half-way to the neighbours in log time
};

HarmonicWindow windowOf (int order, double sampleRate, const SweepLaw& law)
{
    const auto L = law.rateConstantSeconds() * sampleRate;
    const auto k = (double) order;
    const auto centre = -L * std::log (k);

    HarmonicWindow window;
    window.centreLag = (int) std::round (centre);
    window.fraction = centre - window.centreLag;
    window.before = (int) std::floor (L * 0.5 * std::log ((k + 1.0) / k));
    window.after = (int) std::floor (L * 0.5 * std::log (k / (k - 1.0)));
    return window;
}

/** The harmonic's stretch of h, tapered over the outer half of either side. */
std::vector<double> cutOut (const std::vector<double>& h, int zeroIndex, const HarmonicWindow& window)
{
    const auto begin = zeroIndex + window.centreLag - window.before;
    const auto length = window.before + window.after + 1;
    return taperedStretch (h, begin, begin + length, window.before / 2, window.after / 2, Spectrum::roomFor (length));
}

/** |Hk (k f)| / |H1 (f)| over the grid, as far as k f stays within the sweep's band. */
HarmonicCurve levelsAgainstFundamental (const Spectrum& harmonic, int order, const std::vector<double>& grid,
                                        const FrequencyResponse& linear, double endFrequencyHz)
{
    HarmonicCurve curve;
    curve.order = order;

    for (size_t i = 0; i < grid.size() && grid[i] * order <= endFrequencyHz; ++i)
        curve.levelDb.push_back (powerToDb (harmonic.cellPower (grid[i] * order) / dbToPower (linear.magnitudeDb[i])));

    return curve;
}
} // namespace

int harmonicWindowsReach (double sampleRate, const SweepLaw& law, int highestOrder)
{
    const auto window = windowOf (highestOrder, sampleRate, law);
    return window.before - window.centreLag + 1;
}

HarmonicSeparation separateHarmonics (const std::vector<double>& h,
                                      int zeroIndex,
                                      double sampleRate,
                                      const SweepLaw& law,
                                      int highestOrder,
                                      const FrequencyResponse& linear,
                                      FrequencyBand valid)
{
    HarmonicSeparation separation;
    auto& distortion = separation.distortion;
    const auto lowHz = std::max (law.startFrequencyHz, valid.lowHz), highHz = std::min (law.endFrequencyHz, valid.highHz);
    distortion.frequenciesHz = logFrequencyGrid ({ lowHz, highHz / 2.0 });
    distortion.frequenciesHz.resize (std::min (distortion.frequenciesHz.size(), linear.magnitudeDb.size()));

    for (int order = 2; order <= highestOrder; ++order)
    {
        const auto window = windowOf (order, sampleRate, law);
        const Spectrum spectrum (cutOut (h, zeroIndex, window), window.before + window.fraction, sampleRate, Spectrum::Phase::notNeeded);

        const auto shifted = spectrum.shiftedSamples (window.fraction);
        separation.responses.emplace_back (shifted.begin(), shifted.end());
        separation.timeZeroIndices.push_back (window.before);
        distortion.harmonics.push_back (levelsAgainstFundamental (spectrum, order, distortion.frequenciesHz, linear, highHz));
    }

    for (size_t i = 0; i < distortion.frequenciesHz.size(); ++i)
    {
        double power = 0.0;

        for (const auto& curve : distortion.harmonics)
            if (i < curve.levelDb.size())
                power += dbToPower (curve.levelDb[i]);

        distortion.thdDb.push_back (powerToDb (power));
        distortion.thdPercent.push_back (100.0 * std::sqrt (power));
    }

    return separation;
}
