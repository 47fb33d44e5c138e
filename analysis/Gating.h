#pragma once

#include "FrequencyResponse.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** How a side of a gate tapers: not at all, as a half-Hann window over the whole side, or as a
    Tukey window, flat near the peak and a half-Hann over the outer half of the side. */
enum class GateShape
{
    rectangular,
    hann,
    tukey
};

/** "rectangular", "hann" or "tukey". */
juce::String toString (GateShape shape);

/** The shape of that name (case-insensitive); empty for any other name. */
std::optional<GateShape> gateShapeFromString (const juce::String& name);

struct GateSide
{
    double lengthSeconds = 0.0;
    GateShape shape = GateShape::hann;
};

/** A window around the impulse response's peak that keeps the direct sound and leaves out what
    arrives later than its right side, a room's reflections above all. */
struct Gate
{
    static constexpr double tukeyTaperFraction = 0.5; // of a side, the outer part that tapers

    GateSide left { 0.0005, GateShape::hann };   // before the peak
    GateSide right { 0.005, GateShape::tukey };  // from the peak on

    double lengthSeconds() const { return left.lengthSeconds + right.lengthSeconds; }
};

struct GateOrError
{
    std::optional<Gate> gate;
    juce::String error; // empty when gate is set
};

/** The gate written as LEFT,RIGHT: each side a length in ms or s, optionally followed by a
    colon and its shape ("0.5ms,5ms", "1ms:rectangular,0.01s:hann"). A side without a shape
    keeps that of the default gate. */
GateOrError gateFromString (const juce::String& text);

/** The gate in the form that gateFromString reads, with both shapes: "0.5ms:hann,5ms:tukey". */
juce::String toString (const Gate& gate);

struct GatingOptions
{
    Gate gate;

    /** When set, the response at each frequency f is that of a window whose right side lasts
        this many cycles of f, where that is shorter than the gate's right side (frequency-
        dependent windowing): more of the response at low frequencies, less at high ones. At
        least 1. */
    std::optional<double> cyclesPerWindow;

    FrequencyBand band { 20.0, 20000.0 }; // cut at the Nyquist frequency
    int smoothingFraction = 6;
};

/** The part of an impulse response that a gate lets through, and its frequency response. Times
    are in seconds relative to the impulse response's time zero. */
struct GatedResponse
{
    Gate gate;                            // as applied: a side that the response's ends cut is shortened
    std::optional<double> cyclesPerWindow;
    double sampleRate = 0.0;

    int peakIndex = 0;                    // the largest magnitude, in the impulse response
    int firstIndex = 0;                   // where the gate opens, in the impulse response
    std::vector<double> samples;          // the impulse response from firstIndex on, under the gate
    int timeZeroIndex = 0;                // where time zero lies in samples (negative: before them)

    double startSeconds = 0.0;            // where the gate opens, the peak and where it closes
    double peakSeconds = 0.0;
    double endSeconds = 0.0;

    /** 1 / the gate's length: below it the gate is too short to resolve the response. */
    double lowestValidFrequencyHz = 0.0;

    FrequencyResponse response;           // of samples (or the frequency-dependent windows), phase relative to time zero
    juce::StringArray notes;              // what the response's ends changed
};

struct GatedResponseOrError
{
    std::optional<GatedResponse> gated;
    juce::String error; // empty when gated is set
};

/** Gates an impulse response around its peak (its largest magnitude) and measures the
    frequency response of what the gate lets through. A side that would reach past an end of
    the response is shortened to fit, with a note. Fails with a message for a gate that is not
    a length, a right side shorter than one sample, too few cycles, an empty or silent
    response, NaN or infinite samples. Never throws: running out of memory becomes an error. */
GatedResponseOrError gateResponse (const std::vector<float>& impulseResponse,
                                   int timeZeroIndex,
                                   double sampleRate,
                                   const GatingOptions& options);
