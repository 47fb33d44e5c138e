#pragma once

#include "Deconvolution.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** How the responses of several measurements (the seats of a hall, the positions around a
    listener) become one. */
enum class ResponseAveraging
{
    power, // the mean of |H|^2: the magnitude only, which a change of position or timing leaves alone
    vector // the complex mean of the responses, their peaks aligned: what they share in time and phase
};

juce::String toString (ResponseAveraging averaging);
std::optional<ResponseAveraging> responseAveragingFromString (const juce::String& text);

/** One impulse response to average, with its time zero. */
struct ResponseToAverage
{
    std::vector<float> samples;
    int timeZeroIndex = 0;
};

struct AveragedResponse
{
    std::vector<double> samples;
    int timeZeroIndex = 0;
};

struct AveragedResponseOrError
{
    std::optional<AveragedResponse> response;
    juce::String error; // empty when response is set
};

/** The average of responses of one sample rate.
    power: the minimum-phase impulse response of the root mean square of their magnitudes, as
    long as the longest of them, time zero at its start.
    vector: the mean of the responses shifted so that their peaks (largest magnitudes) coincide,
    covering every one of them, time zero where the mean distance of their time zeros before
    their peaks puts it.
    Fails with a message when there is no response, or one is empty or silent. Never throws:
    running out of memory becomes an error. */
AveragedResponseOrError averageResponses (const std::vector<ResponseToAverage>& responses, ResponseAveraging averaging);

/** The band that every one of two responses supports. */
FrequencyBand commonBand (FrequencyBand a, FrequencyBand b);

/** An average as an analysis: its response, time zero, validBand and the frequency response
    over validBand at smoothingFraction. It has no figures of its own: no recording, no noise,
    no latency that a measurement would give. */
ImpulseResponseAnalysis analysisOfAverage (const AveragedResponse& average, double sampleRate, FrequencyBand validBand, int smoothingFraction);
