#pragma once

#include "FrequencyResponse.h"

#include <vector>

// What an impulse response shows in time and in phase besides its level: the step response,
// the phase with the delay to its peak taken out, and the group delay.

/** The running sum of an impulse response: the system's response to a unit step. Summed in
    double precision, kept in single like the impulse response. */
std::vector<float> stepResponseOf (const std::vector<float>& impulseResponse);

/** The unwrapped phase with a delay taken out (phase + 2π f delay): a pure delay of that
    length becomes 0 at every frequency. */
std::vector<double> phaseWithoutDelay (const std::vector<double>& frequenciesHz, const std::vector<double>& phaseRadians, double delaySeconds);

/** A phase in degrees, wrapped to ±180, with a NaN point (at the same frequency) wherever it
    wraps around between two points: a curve drawn through it breaks there instead of crossing
    the plot. */
struct WrappedPhase
{
    std::vector<double> frequenciesHz;
    std::vector<double> degrees;
};

WrappedPhase wrappedPhaseDegrees (const std::vector<double>& frequenciesHz, const std::vector<double>& phaseRadians, double delaySeconds = 0.0);

/** The group delay in seconds from time zero at each point of the response's grid: minus the
    derivative of its unwrapped phase, as the difference across the point's two neighbours (one
    at the ends). That is the mean of the group delay between them, so it stays finite where
    the phase turns fast, and it needs no transform of its own. NaN where the (unsmoothed) level
    lies more than floorDb below the highest: there the delay is noise. */
std::vector<double> groupDelaySeconds (const FrequencyResponse& response, double floorDb = 40.0);
