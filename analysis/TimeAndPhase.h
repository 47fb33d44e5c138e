#pragma once

#include <vector>

// What an impulse response shows in time and in phase besides its level: the step response,
// the phase with the delay to its peak taken out, and the group delay.

/** The running sum of an impulse response: the system's response to a unit step. */
std::vector<double> stepResponseOf (const std::vector<float>& impulseResponse);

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

/** The group delay in seconds from time zero at each of frequenciesHz (on the 1/48-octave grid):
    Re {T(f) H*(f)} / |H(f)|², T being the transform of t·h(t), which is minus the phase's
    derivative without any unwrapping. Over each grid point's cell the numerator and the power
    are summed before they are divided, so that the bins weigh by their power and a weak bin's
    noise hardly counts. NaN where the cell's power lies more than floorDb below that of the
    strongest cell: there the delay is noise. Throws std::bad_alloc when the memory cannot be had. */
std::vector<double> groupDelaySeconds (const std::vector<float>& impulseResponse,
                                       int timeZeroIndex,
                                       double sampleRate,
                                       const std::vector<double>& frequenciesHz,
                                       double floorDb = 40.0);
