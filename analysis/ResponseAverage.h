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

/** The average of responses of one sample rate, gathered one response at a time: only running
    sums are kept, never the responses, so that its memory stays that of the longest response
    whatever their number (power: the sum of |H|^2, on a transform several times the longest
    response's length; vector: the sum of the responses, their peaks aligned).
    power: the minimum-phase impulse response of the root mean square of their magnitudes, as
    long as the longest of them, time zero at its start.
    vector: the mean of the responses shifted so that their peaks (largest magnitudes) coincide,
    covering every one of them, time zero where the mean distance of their time zeros before
    their peaks puts it. */
class RunningResponseAverage
{
public:
    explicit RunningResponseAverage (ResponseAveraging averaging);
    ~RunningResponseAverage();

    /** Adds a response. An empty or silent one, or running out of memory, fails the average: the
        first such error is what result() gives. Never throws. */
    void add (const ResponseToAverage& response);

    int numResponses() const { return count; }

    /** The average of the responses added. Fails with a message when there is none, or one was
        empty or silent. Never throws: running out of memory becomes an error. */
    AveragedResponseOrError result() const;

private:
    void addPower (const std::vector<float>& samples);
    void growPowerSum (int newSize);
    void addAligned (const std::vector<float>& samples, int timeZeroIndex);

    ResponseAveraging averaging;
    int count = 0;
    juce::String error;
    size_t longest = 0;

    int transformSize = 0;          // power: the size that the sum's bins belong to
    std::vector<double> powerSum;   // power: the sum of |H|^2 over transformSize / 2 + 1 bins

    std::vector<double> alignedSum; // vector: the sum of the responses, their peaks at alignedPeak
    int alignedPeak = 0;
    double peakAfterTimeZeroSum = 0.0;

    JUCE_DECLARE_NON_COPYABLE (RunningResponseAverage)
};

/** The average of responses all at hand, through the running average. */
AveragedResponseOrError averageResponses (const std::vector<ResponseToAverage>& responses, ResponseAveraging averaging);

/** The band that every one of two responses supports. */
FrequencyBand commonBand (FrequencyBand a, FrequencyBand b);

/** An average as an analysis: its response, time zero, validBand and the frequency response
    over validBand at smoothingFraction. It has no figures of its own: no recording, no noise,
    no latency that a measurement would give. */
ImpulseResponseAnalysis analysisOfAverage (const AveragedResponse& average, double sampleRate, FrequencyBand validBand, int smoothingFraction);
