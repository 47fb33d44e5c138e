#include "FrequencyResponse.h"
#include "Measurements.h"
#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int finestFraction = FrequencyResponse::pointsPerOctave;
} // namespace

std::vector<double> logFrequencyGrid (FrequencyBand band)
{
    std::vector<double> grid;

    if (band.lowHz <= 0.0 || band.highHz < band.lowHz)
        return grid;

    // Counted, not accumulated, so each point lies exactly on the grid.
    const auto count = (int) std::floor (std::log2 (band.highHz / band.lowHz) * FrequencyResponse::pointsPerOctave + 1.0e-9) + 1;

    for (int i = 0; i < count; ++i)
        grid.push_back (band.lowHz * std::exp2 ((double) i / FrequencyResponse::pointsPerOctave));

    return grid;
}

std::vector<double> smoothOverOctaveFraction (const std::vector<double>& levelsDb, int fraction)
{
    // ±1 / (2 fraction) octave holds this many grid points either side.
    const auto halfWidth = FrequencyResponse::pointsPerOctave / (2 * std::clamp (fraction, 1, finestFraction));
    const auto count = (int) levelsDb.size();

    std::vector<double> cumulativePower ((size_t) count + 1, 0.0);

    for (int i = 0; i < count; ++i)
        cumulativePower[(size_t) i + 1] = cumulativePower[(size_t) i] + dbToPower (levelsDb[(size_t) i]);

    std::vector<double> smoothed ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto first = std::max (0, i - halfWidth);
        const auto end = std::min (count, i + halfWidth + 1);
        smoothed[(size_t) i] = powerToDb ((cumulativePower[(size_t) end] - cumulativePower[(size_t) first]) / (end - first));
    }

    return smoothed;
}

void resmooth (FrequencyResponse& response, int fraction)
{
    response.smoothingFraction = std::clamp (fraction, 1, finestFraction);
    response.smoothedMagnitudeDb = smoothOverOctaveFraction (response.magnitudeDb, response.smoothingFraction);
}

FrequencyResponse frequencyResponseOf (std::vector<double> impulseResponse,
                                       int timeZeroIndex,
                                       double sampleRate,
                                       FrequencyBand band,
                                       int smoothingFraction)
{
    const Spectrum spectrum (std::move (impulseResponse), timeZeroIndex, sampleRate);

    FrequencyResponse response;
    response.frequenciesHz = logFrequencyGrid (band);

    for (const auto f : response.frequenciesHz)
    {
        response.magnitudeDb.push_back (powerToDb (spectrum.cellPower (f)));
        response.phaseRadians.push_back (spectrum.phaseAt (f));
    }

    resmooth (response, smoothingFraction);
    return response;
}
