#include "Gating.h"
#include "Measurements.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr GateShape everyGateShape[] { GateShape::rectangular, GateShape::hann, GateShape::tukey };

// The phasor of a single-frequency transform is computed afresh this often, so that rounding
// cannot build up over a long window.
constexpr int phasorRefreshSamples = 64;

/** A side's length as gateFromString reads it, to the nanosecond: "0.5ms". */
juce::String gateSideLengthText (double seconds)
{
    return millisecondsText (seconds, 6).removeCharacters (" ");
}

/** A length such as "0.5ms" or "0.01 s", in seconds; empty when the text is not one. */
std::optional<double> gateLengthFromString (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto inMilliseconds = trimmed.endsWithIgnoreCase ("ms");

    if (! inMilliseconds && ! trimmed.endsWithIgnoreCase ("s"))
        return {};

    const auto number = trimmed.dropLastCharacters (inMilliseconds ? 2 : 1).trim();
    const auto* begin = number.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (begin, &end);

    if (number.isEmpty() || end != begin + std::strlen (begin) || ! std::isfinite (value))
        return {};

    return inMilliseconds ? value / 1000.0 : value;
}

/** One side as LENGTH[:SHAPE], the shape of fallback unless given. */
std::optional<juce::String> parseGateSide (const juce::String& text, const char* sideName, GateSide& side)
{
    const auto lengthText = text.upToFirstOccurrenceOf (":", false, false);
    const auto length = gateLengthFromString (lengthText);

    if (! length)
        return "The gate's " + juce::String (sideName) + " side \"" + lengthText.trim()
             + "\" is not a length: give a number and its unit, ms or s (for example 0.5ms).";

    side.lengthSeconds = *length;

    if (text.containsChar (':'))
    {
        const auto shapeName = text.fromFirstOccurrenceOf (":", false, false).trim();
        const auto shape = gateShapeFromString (shapeName);

        if (! shape)
            return "The gate's " + juce::String (sideName) + " side has an unknown shape \"" + shapeName
                 + "\": use rectangular, hann or tukey.";

        side.shape = *shape;
    }

    return {};
}

juce::String problemWithGating (const std::vector<float>& impulseResponse, double sampleRate, const GatingOptions& options)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return "The sample rate must be a positive number.";

    const auto& gate = options.gate;

    if (! std::isfinite (gate.left.lengthSeconds) || gate.left.lengthSeconds < 0.0)
        return "The gate's left side must be a length of zero or more.";

    if (! std::isfinite (gate.right.lengthSeconds) || std::round (gate.right.lengthSeconds * sampleRate) < 1.0)
        return "The gate's right side must last at least one sample (" + millisecondsText (1.0 / sampleRate) + ").";

    if (options.cyclesPerWindow && ! (*options.cyclesPerWindow >= 1.0 && std::isfinite (*options.cyclesPerWindow)))
        return "A frequency-dependent window must last at least one cycle.";

    if (! (options.band.lowHz > 0.0) || ! (options.band.lowHz < std::min (options.band.highHz, sampleRate / 2.0)))
        return "The frequency band must start above 0 Hz and below both its end and half the sample rate.";

    return problemWithImpulseResponse (impulseResponse);
}

/** The samples of a side's taper: its outer part, never the peak itself. */
int taperSamples (GateShape shape, int outerSamples)
{
    switch (shape)
    {
        case GateShape::rectangular: return 0;
        case GateShape::hann: return outerSamples;
        case GateShape::tukey: return (int) std::lround (Gate::tukeyTaperFraction * outerSamples);
    }

    return 0;
}

/** The impulse response from leftSamples before the peak to rightSamples from it (the peak
    among them), under the gate's tapers; the peak keeps its weight of 1. */
std::vector<double> gatedStretch (const std::vector<double>& h, int peak, int leftSamples, int rightSamples, const Gate& gate)
{
    return taperedStretch (h, peak - leftSamples, peak + rightSamples,
                           taperSamples (gate.left.shape, leftSamples), taperSamples (gate.right.shape, rightSamples - 1));
}

/** The sum of x[n] e^(-2 pi i cyclesPerSample (n - origin)). */
std::complex<double> transformAt (const std::vector<double>& x, double cyclesPerSample, int origin)
{
    const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * cyclesPerSample);
    std::complex<double> sum, phasor;

    for (size_t n = 0; n < x.size(); ++n)
    {
        if (n % phasorRefreshSamples == 0)
            phasor = std::polar (1.0, -juce::MathConstants<double>::twoPi * cyclesPerSample * ((double) n - origin));

        sum += x[n] * phasor;
        phasor *= step;
    }

    return sum;
}

/** At each frequency of the grid, the response under a window whose right side lasts the
    given number of cycles, or the gate's right side where that is shorter. */
FrequencyResponse frequencyDependentResponse (const std::vector<double>& h, const GatedResponse& gated, double cycles,
                                              FrequencyBand band, int smoothingFraction)
{
    const auto fs = gated.sampleRate;
    const auto leftSamples = gated.peakIndex - gated.firstIndex;
    const auto rightSamples = (int) gated.samples.size() - leftSamples;
    const auto peakSeconds = gated.peakSeconds;

    FrequencyResponse response;
    response.frequenciesHz = logFrequencyGrid (band);

    for (const auto f : response.frequenciesHz)
    {
        const auto right = (int) std::clamp (std::round (cycles * fs / f), 1.0, (double) rightSamples);
        const auto bin = transformAt (gatedStretch (h, gated.peakIndex, leftSamples, right, gated.gate), f / fs, leftSamples);
        response.magnitudeDb.push_back (powerToDb (std::norm (bin)));
        response.phaseRadians.push_back (std::arg (bin));
    }

    // Relative to the peak the phase turns slowly from point to point and unwraps safely; the
    // peak's delay is added afterwards.
    unwrapPhaseInPlace (response.phaseRadians);

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
        response.phaseRadians[i] -= juce::MathConstants<double>::twoPi * response.frequenciesHz[i] * peakSeconds;

    resmooth (response, smoothingFraction);
    return response;
}

GatedResponse applyGate (const std::vector<float>& impulseResponse, int timeZeroIndex, double fs, const GatingOptions& options)
{
    const std::vector<double> h (impulseResponse.begin(), impulseResponse.end());
    const auto peak = peakIndex (h, 0, (int) h.size());
    const auto wantedLeft = std::round (options.gate.left.lengthSeconds * fs);
    const auto wantedRight = std::round (options.gate.right.lengthSeconds * fs);
    const auto leftSamples = (int) std::min (wantedLeft, (double) peak);
    const auto rightSamples = (int) std::min (wantedRight, (double) h.size() - peak);

    GatedResponse gated;
    gated.gate = options.gate;
    gated.gate.left.lengthSeconds = leftSamples / fs;
    gated.gate.right.lengthSeconds = rightSamples / fs;
    gated.cyclesPerWindow = options.cyclesPerWindow;
    gated.sampleRate = fs;
    gated.peakIndex = peak;
    gated.firstIndex = peak - leftSamples;
    gated.samples = gatedStretch (h, peak, leftSamples, rightSamples, options.gate);
    gated.timeZeroIndex = timeZeroIndex - gated.firstIndex;
    gated.startSeconds = (gated.firstIndex - timeZeroIndex) / fs;
    gated.peakSeconds = (peak - timeZeroIndex) / fs;
    gated.endSeconds = (peak + rightSamples - timeZeroIndex) / fs;
    gated.lowestValidFrequencyHz = fs / (leftSamples + rightSamples);

    if (leftSamples < wantedLeft)
        gated.notes.add ("The gate's left side is cut to " + millisecondsText (gated.gate.left.lengthSeconds)
                         + " by the start of the impulse response.");

    if (rightSamples < wantedRight)
        gated.notes.add ("The gate's right side is cut to " + millisecondsText (gated.gate.right.lengthSeconds)
                         + " by the end of the impulse response.");

    const FrequencyBand band { options.band.lowHz, std::min (options.band.highHz, fs / 2.0) };

    gated.response = options.cyclesPerWindow
                         ? frequencyDependentResponse (h, gated, *options.cyclesPerWindow, band, options.smoothingFraction)
                         : frequencyResponseOf (gated.samples, gated.timeZeroIndex, fs, band, options.smoothingFraction);
    return gated;
}
} // namespace

juce::String toString (GateShape shape)
{
    switch (shape)
    {
        case GateShape::rectangular: return "rectangular";
        case GateShape::hann: return "hann";
        case GateShape::tukey: return "tukey";
    }

    return {};
}

std::optional<GateShape> gateShapeFromString (const juce::String& name)
{
    for (const auto shape : everyGateShape)
        if (name.trim().equalsIgnoreCase (toString (shape)))
            return shape;

    return {};
}

GateOrError gateFromString (const juce::String& text)
{
    const auto sides = juce::StringArray::fromTokens (text, ",", "");

    if (sides.size() != 2)
        return { {}, "The gate \"" + text + "\" must be two lengths, LEFT,RIGHT (for example 0.5ms,5ms)." };

    Gate gate;

    for (const auto& problem : { parseGateSide (sides[0], "left", gate.left), parseGateSide (sides[1], "right", gate.right) })
        if (problem)
            return { {}, *problem };

    if (gate.left.lengthSeconds < 0.0 || gate.right.lengthSeconds <= 0.0)
        return { {}, "The gate \"" + text + "\" needs a left side of zero or more and a right side longer than zero." };

    return { gate, {} };
}

juce::String toString (const Gate& gate)
{
    return gateSideLengthText (gate.left.lengthSeconds) + ":" + toString (gate.left.shape) + ","
         + gateSideLengthText (gate.right.lengthSeconds) + ":" + toString (gate.right.shape);
}

GatedResponseOrError gateResponse (const std::vector<float>& impulseResponse,
                                   int timeZeroIndex,
                                   double sampleRate,
                                   const GatingOptions& options)
{
    if (const auto problem = problemWithGating (impulseResponse, sampleRate, options); problem.isNotEmpty())
        return { {}, problem };

    try
    {
        return { applyGate (impulseResponse, timeZeroIndex, sampleRate, options), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, "Not enough memory to gate an impulse response of " + juce::String (impulseResponse.size()) + " samples." };
    }
}
