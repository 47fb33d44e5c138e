/*
 * Draws an impulse response scaled to its peak with the gate's weight over it, and works out the
 * times to show and the weight at a given time. Times in the picture are in ms from time zero,
 * while the gate is defined in seconds from the peak, so drawGateChoice converts between the two.
 * The caller sets up the GateChoice, including its peak index and shown times, for which
 * largestMagnitudeIndex and timesShowingGate supply values. gateChoiceFrame is separate from the
 * drawing, so that others can map the same bounds to the same times and amplitudes.
 */
#include "plots/GateChoicePlot.h"

#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double shownAmplitude = 1.1;        // re the peak, each way
constexpr double shortestShownBeforeMs = 2.0; // around the gate, however short it is
constexpr double shortestShownAfterMs = 10.0;
constexpr double roomAroundGate = 1.5;        // the shown span as a multiple of each side
constexpr int gateWeightPoints = 600;
constexpr float outsideGateDimming = 0.55f;

const juce::Colour gateColour = PlotStyle::curveColour (1);
const juce::Colour edgeColour = PlotStyle::curveColour (4);

/** A side's weight at u, its proportion from the outer edge (0) to the peak (1). */
double sideWeight (GateShape shape, double u)
{
    // Rises smoothly from 0 at x = 0 through 0.5 at x = 0.5 to 1 at x = 1.
    const auto halfHann = [] (double x) { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x); };

    switch (shape)
    {
        case GateShape::rectangular: return 1.0;
        case GateShape::hann: return halfHann (u);
        // Only the outer fraction of the side tapers: dividing by that fraction stretches it over
        // the whole half Hann, which reaches 1 just where the flat part begins.
        case GateShape::tukey: return u < Gate::tukeyTaperFraction ? halfHann (u / Gate::tukeyTaperFraction) : 1.0;
    }

    return 1.0;
}

double sampleMs (int index, const GateChoice& choice)
{
    // The rate must not be zero; peakMs in GateChoice divides by it as well.
    return (index - choice.timeZeroIndex) * 1000.0 / choice.sampleRate;
}
} // namespace

int largestMagnitudeIndex (const std::vector<float>& samples)
{
    const auto loudest = std::max_element (samples.begin(), samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // An empty vector makes max_element return end, which must not be used as an index.
    return loudest == samples.end() ? 0 : (int) std::distance (samples.begin(), loudest);
}

juce::Range<double> timesShowingGate (const GateChoice& choice)
{
    const auto peak = choice.peakMs();
    // A left side of 4 ms shows 6 ms before the peak; one of 1 ms would show 1.5 ms and is raised
    // to 2 ms.
    const auto before = juce::jmax (shortestShownBeforeMs, roomAroundGate * choice.gate.left.lengthSeconds * 1000.0);
    const auto after = juce::jmax (shortestShownAfterMs, roomAroundGate * choice.gate.right.lengthSeconds * 1000.0);
    const auto numSamples = choice.impulseResponse != nullptr ? (int) choice.impulseResponse->size() : 0;
    const auto first = sampleMs (0, choice), last = sampleMs (juce::jmax (0, numSamples - 1), choice);
    // Held to the times the response covers, but ending at least 1 ms after the peak, so the range
    // has a width even for a missing response or a peak on the last sample.
    return { juce::jmax (first, peak - before), juce::jmax (peak + 1.0, juce::jmin (last, peak + after)) };
}

double gateWeightAt (const Gate& gate, double secondsFromPeak)
{
    // The peak itself belongs to the right side.
    const auto& side = secondsFromPeak < 0.0 ? gate.left : gate.right;
    const auto distance = std::abs (secondsFromPeak);

    // A point exactly on the edge still counts as inside: there a rectangular side weighs 1 and a
    // Hann side 0.
    if (distance > side.lengthSeconds)
        return 0.0;

    // A side of no length gets here only at the peak itself, where the division would be 0 / 0; it
    // takes the weight at the peak instead.
    return sideWeight (side.shape, side.lengthSeconds > 0.0 ? 1.0 - distance / side.lengthSeconds : 1.0);
}

PlotFrame gateChoiceFrame (juce::Rectangle<int> bounds, const GateChoice& choice)
{
    return { bounds,
             PlotAxis::linear ("Time (ms)", choice.shownMs.getStart(), choice.shownMs.getEnd(), 10),
             PlotAxis::linear ("Amplitude re peak", -shownAmplitude, shownAmplitude, 5) };
}

void drawGateChoice (juce::Graphics& g, juce::Rectangle<int> bounds, const GateChoice& choice)
{
    const auto frame = gateChoiceFrame (bounds, choice);
    frame.drawFrame (g, "Impulse Response and Gate");

    // The empty frame is already drawn by now, so a plot without data still shows its axes.
    if (choice.impulseResponse == nullptr || choice.impulseResponse->empty())
        return;

    const auto& h = *choice.impulseResponse;
    const auto peak = std::abs (h[(size_t) choice.peakIndex]);
    // Dividing by the magnitude keeps the sign, so a negative peak points down to -1. A silent
    // response is left unscaled to avoid dividing by zero. peakIndex must lie within the response.
    const auto scale = peak > 0.0f ? 1.0 / peak : 1.0;
    const auto toIndex = [&choice] (double ms) { return choice.timeZeroIndex + ms * choice.sampleRate / 1000.0; };
    // One sample beyond either side of the shown times lets the curve run on to the plot's edges;
    // the limits keep both indices inside the response, last being inclusive.
    const auto first = juce::jlimit (0, (int) h.size() - 1, (int) std::floor (toIndex (choice.shownMs.getStart())) - 1);
    const auto last = juce::jlimit (0, (int) h.size() - 1, (int) std::ceil (toIndex (choice.shownMs.getEnd())) + 1);

    std::vector<double> times, amplitudes;

    for (auto i = first; i <= last; ++i)
    {
        times.push_back (sampleMs (i, choice));
        amplitudes.push_back (h[(size_t) i] * scale);
    }

    frame.drawCurve (g, times, amplitudes, PlotStyle::curveColour (0), 1.5f);

    std::vector<double> gateTimes, weights;

    for (int i = 0; i <= gateWeightPoints; ++i)
    {
        const auto ms = choice.shownMs.getStart() + choice.shownMs.getLength() * i / gateWeightPoints;
        gateTimes.push_back (ms);
        weights.push_back (gateWeightAt (choice.gate, (ms - choice.peakMs()) / 1000.0));
    }

    frame.drawCurve (g, gateTimes, weights, gateColour, 2.0f);

    const auto area = frame.getPlotArea();
    // An edge of the gate may lie outside the shown times; holding it to the area keeps the
    // dimming from spilling over the frame.
    const auto leftX = juce::jlimit (area.getX(), area.getRight(), frame.toScreen (choice.leftEdgeMs(), 0.0).x);
    const auto rightX = juce::jlimit (area.getX(), area.getRight(), frame.toScreen (choice.rightEdgeMs(), 0.0).x);
    // A translucent layer of the background colour fades what is beneath it, so it has to follow
    // the curves and come before the edge markers, which stay at full strength.
    g.setColour (PlotStyle::plotArea.withAlpha (outsideGateDimming));
    g.fillRect (area.withRight (leftX));
    g.fillRect (area.withLeft (rightX));
    frame.drawMarker (g, choice.leftEdgeMs(), edgeColour);
    frame.drawMarker (g, choice.rightEdgeMs(), edgeColour);
    frame.drawLegend (g, { { "Impulse response", PlotStyle::curveColour (0) },
                           { "Gate", gateColour } });
}
