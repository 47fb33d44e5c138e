#include "MeasurementAverage.h"

#include <limits>

namespace
{
    const ImpulseResponseAnalysis& analysisOf (const NamedMeasurement& measurement)
    {
        return measurement.measured->result.channels.front().analysis;
    }

    juce::String problemWithRates (const std::vector<NamedMeasurement>& measurements)
    {
        const auto& first = measurements.front();

        for (const auto& other : measurements)
            if (analysisOf (other).sampleRate != analysisOf (first).sampleRate)
                return "Not averaged: " + first.name + " is at " + juce::String (analysisOf (first).sampleRate, 0) + " Hz, "
                     + other.name + " at " + juce::String (analysisOf (other).sampleRate, 0)
                     + " Hz; only responses of one sample rate can be averaged.";

        return {};
    }
} // namespace

AveragedMeasurement averageMeasurements (const std::vector<NamedMeasurement>& measurements, ResponseAveraging averaging, int smoothingFraction)
{
    if (measurements.empty())
        return { nullptr, "Not averaged: there are no measurements to average." };

    if (const auto problem = problemWithRates (measurements); problem.isNotEmpty())
        return { nullptr, problem };

    std::vector<ResponseToAverage> responses;
    FrequencyBand band { 0.0, std::numeric_limits<double>::max() };
    AverageOrigin origin { averaging, {} };

    for (const auto& measurement : measurements)
    {
        const auto& analysis = analysisOf (measurement);
        responses.push_back ({ analysis.impulseResponse, analysis.timeZeroIndex });
        band = commonBand (band, analysis.validBand);
        origin.names.add (measurement.name);
    }

    if (band.lowHz >= band.highHz)
        return { nullptr, "Not averaged: the measurements share no band of valid frequencies." };

    const auto averaged = averageResponses (responses, averaging);

    if (! averaged.response.has_value())
        return { nullptr, "Not averaged: " + averaged.error };

    const auto& first = *measurements.front().measured;
    auto result = std::make_shared<MeasuredResult>();
    result->sweep.parameters = first.sweep.parameters;
    result->average = std::move (origin);
    result->result.outcome = MeasurementResult::Outcome::measured;
    result->result.timeReference = first.result.timeReference;
    result->result.channels.resize (1);

    try
    {
        result->result.channels.front().analysis = analysisOfAverage (*averaged.response, analysisOf (measurements.front()).sampleRate,
                                                                      band, smoothingFraction);
    }
    catch (const std::bad_alloc&)
    {
        return { nullptr, "Not averaged: not enough memory for the average's frequency response." };
    }

    return { std::move (result), {} };
}
