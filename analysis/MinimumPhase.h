#pragma once

#include "FrequencyResponse.h"
#include "Gating.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** A response against the minimum-phase system of the same magnitude: what is left of its phase
    after that is the excess phase, a pure delay for a minimum-phase system heard from afar. */
struct MinimumPhaseResponse
{
    std::vector<double> frequenciesHz;
    std::vector<double> minimumPhaseRadians;     // unwrapped, 0 at 0 Hz
    std::vector<double> excessGroupDelaySeconds; // the response's group delay, from time zero, less the minimum phase's
};

struct MinimumPhaseOrError
{
    std::optional<MinimumPhaseResponse> response;
    juce::String error; // empty when response is set
};

/** The minimum phase of samples' magnitude, from the real cepstrum of the log magnitude (folded
    onto positive times, which is the Hilbert transform), and the excess group delay of samples,
    whose time zero lies at timeZeroIndex; on the 1/48-octave grid over band. The transforms are
    zero-padded to at least four times the samples' length, so that the cepstrum hardly aliases.
    Fails with a message for an empty or silent response, NaN or infinite samples, a sample rate
    or a band that is not one. Never throws: running out of memory becomes an error. */
MinimumPhaseOrError minimumPhaseOf (const std::vector<double>& samples, int timeZeroIndex, double sampleRate, FrequencyBand band);

/** The same for what the gate let through, on its response's grid. */
MinimumPhaseOrError minimumPhaseOf (const GatedResponse& gated);

/** The minimum-phase impulse response, length samples long, of the magnitudes on the numBins
    bins of a real transform of size 2 * (numBins - 1), bin k at k / size of the sample rate: the
    system that has that magnitude and the least delay, which starts at sample 0. size should
    be several times length, so that the cepstrum hardly aliases. Throws std::bad_alloc when the
    memory cannot be had. */
std::vector<double> minimumPhaseImpulseResponse (const std::vector<double>& magnitudes, int length);
