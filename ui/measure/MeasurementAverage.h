#pragma once

#include "MeasurementSave.h"

#include <memory>
#include <vector>

/** A measurement to average, under the name that the average's origin lists. */
struct NamedMeasurement
{
    juce::String name;
    std::shared_ptr<const MeasuredResult> measured;
};

struct AveragedMeasurement
{
    std::shared_ptr<const MeasuredResult> measured; // null on failure
    juce::String error;
};

/** The average of the measurements' responses (see averageResponses), as a result of its own:
    its frequency response at smoothingFraction over the band that every one of them supports,
    the first one's sweep parameters, and its origin. Fails with a message for measurements of
    different sample rates and for responses that cannot be averaged. Runs off the message
    thread. */
AveragedMeasurement averageMeasurements (const std::vector<NamedMeasurement>& measurements, ResponseAveraging averaging, int smoothingFraction);
