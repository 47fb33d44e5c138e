/*
 * Draws three views of a gated measurement against log frequency: magnitude, phase and excess
 * group delay. Each drawing function has a matching view function that builds its ranges from the
 * same axis helpers, so the two must be changed together. The lowest valid frequency runs through
 * all of it: it limits which data set the level and delay axes, and the drawing functions dim and
 * mark the plot below it. They draw the frame first, then the curves, then that dimming, and the
 * legend last.
 */
#include "plots/GatedResponsePlot.h"

#include "analysis/Measurements.h"
#include "analysis/TimeAndPhase.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double gatedRangeDb = 60.0;
// Added above the highest level before rounding up, so the curve does not touch the top of the
// plot.
constexpr double gatedHeadroomDb = 5.0;
constexpr double gatedRoundingDb = 5.0;
constexpr int gatedLevelTicks = 7; // every 10 dB
constexpr float gatedRawAlpha = 0.35f;
constexpr float belowValidDimming = 0.55f;

// The delay axis spans the middle of the delays above the lowest valid frequency, widened by
// half of that span each way: a noisy band at the top of the range cannot squash the rest.
constexpr double delayQuantile = 0.1;
constexpr double delayWidening = 0.5;
constexpr double shortestDelaySpanMs = 0.5;

const juce::Colour lowestValidColour = PlotStyle::curveColour (4);
const juce::Colour peakArrivalColour = PlotStyle::secondaryText.withAlpha (0.6f);

PlotAxis gatedFrequencyAxis (const std::vector<double>& frequenciesHz)
{
    const auto low = frequenciesHz.empty() ? 20.0 : frequenciesHz.front();
    // At least an octave wide, so that a single frequency still makes a usable log axis: 100 Hz
    // alone gives 100 to 200 Hz. The front and back are taken as the lowest and highest, so the
    // frequencies must rise.
    const auto high = frequenciesHz.empty() ? 20000.0 : juce::jmax (frequenciesHz.back(), low * 2.0);
    return PlotAxis::logarithmicFrequency ("Frequency (Hz)", low, high);
}

LegendEntry lowestValidEntry (const GatedResponse& gated)
{
    return { "Valid above " + hertzText (gated.lowestValidFrequencyHz), lowestValidColour };
}

/** Dims the plot area below the lowest valid frequency and marks that frequency. */
void markLowestValid (juce::Graphics& g, const PlotFrame& frame, const GatedResponse& gated)
{
    const auto area = frame.getPlotArea();
    // Zoomed in, the frequency may lie outside the view: to the left of it nothing is dimmed, to
    // the right of it the whole area is. Only x is used, so the 0.0 for the other axis does not
    // matter.
    const auto x = juce::jlimit (area.getX(), area.getRight(), frame.toScreen (gated.lowestValidFrequencyHz, 0.0).x);
    g.setColour (PlotStyle::plotArea.withAlpha (belowValidDimming));
    // Fades what is already drawn, so this has to be called after the curves.
    g.fillRect (area.withRight (x));
    frame.drawMarker (g, gated.lowestValidFrequencyHz, lowestValidColour);
}

juce::String gateTitle (const juce::String& what, const GatedResponse& gated)
{
    auto title = what + " (gate " + millisecondsText (gated.gate.left.lengthSeconds) + " before the peak, "
               + millisecondsText (gated.gate.right.lengthSeconds) + " after";

    // The figure is there only for some gates; the closing bracket is added below in either case.
    // Zeros are trimmed before the point, so "6.0" becomes "6" and "6.5" stays, while in "10.0"
    // the point stops the trimming and leaves "10".
    if (gated.cyclesPerWindow)
        title << ", " << juce::String (*gated.cyclesPerWindow, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") << " cycles a window";

    return title + ")";
}

PlotAxis gatedLevelAxis (const GatedResponse& gated)
{
    const auto& response = gated.response;
    // Without a smoothed curve, the unsmoothed levels set the axis.
    const auto& shown = response.smoothedMagnitudeDb.empty() ? response.magnitudeDb : response.smoothedMagnitudeDb;
    // Levels below the lowest valid frequency are left out, so a false rise there cannot push the
    // rest of the curve down the plot.
    const auto top = highestWithin (response.frequenciesHz, shown, { gated.lowestValidFrequencyHz, std::numeric_limits<double>::max() });
    // Rounds up to a multiple of 5 dB: a highest level of 82.3 dB gives 87.3 and so a top of 90
    // dB, with the axis from 30 to 90. With no level in range, 0 stands in and the axis runs from
    // -55 to 5 dB.
    const auto axisTop = gatedRoundingDb * std::ceil ((top.value_or (0.0) + gatedHeadroomDb) / gatedRoundingDb);
    return PlotAxis::linear ("Magnitude (dB)", axisTop - gatedRangeDb, axisTop, gatedLevelTicks);
}

PlotAxis delayAxis (const std::vector<double>& frequenciesHz, const std::vector<double>& delaysMs, double lowestValidHz, double peakMs)
{
    std::vector<double> valid;

    // Stops at the shorter of the two lists, so each delay kept has a frequency to be judged by.
    for (size_t i = 0; i < std::min (frequenciesHz.size(), delaysMs.size()); ++i)
        if (frequenciesHz[i] >= lowestValidHz)
            valid.push_back (delaysMs[i]);

    // Handed over by move, as the list is not needed again here.
    return PlotAxis::middleOf ("Excess group delay (ms)", std::move (valid), delayQuantile, delayWidening, shortestDelaySpanMs, peakMs);
}

PlotAxis gatedPhaseAxis()
{
    // Fixed, as wrapped phase needs no more than one full turn; 360 degrees divide into eight
    // steps of 45.
    return PlotAxis::linear ("Phase (degrees)", -180.0, 180.0, 8);
}

PlotAxis excessGroupDelayAxis (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    // Both peakSeconds and the delays are turned into ms, the unit of the axis.
    return delayAxis (minimumPhase.frequenciesHz, excessGroupDelaysMs (minimumPhase), gated.lowestValidFrequencyHz, gated.peakSeconds * 1000.0);
}

PlotView fullViewOf (const PlotAxis& x, const PlotAxis& y)
{
    return { { x.minimum, x.maximum }, { y.minimum, y.maximum } };
}
} // namespace

std::vector<double> excessGroupDelaysMs (const MinimumPhaseResponse& minimumPhase)
{
    const auto& seconds = minimumPhase.excessGroupDelaySeconds;
    // Sized beforehand because transform writes over existing elements and does not append; no
    // delays give an empty result.
    std::vector<double> ms (seconds.size());
    std::transform (seconds.begin(), seconds.end(), ms.begin(), [] (double s) { return s * 1000.0; });
    return ms;
}

PlotView gatedMagnitudeView (const GatedResponse& gated)
{
    return fullViewOf (gatedFrequencyAxis (gated.response.frequenciesHz), gatedLevelAxis (gated));
}

PlotView gatedPhaseView (const GatedResponse& gated)
{
    return fullViewOf (gatedFrequencyAxis (gated.response.frequenciesHz), gatedPhaseAxis());
}

PlotView excessGroupDelayView (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    // The frequencies are those of the minimum-phase result, which the delays belong to, and not
    // those of the gated response.
    return fullViewOf (gatedFrequencyAxis (minimumPhase.frequenciesHz), excessGroupDelayAxis (gated, minimumPhase));
}

void drawGatedMagnitude (juce::Graphics& g, juce::Rectangle<int> bounds, const GatedResponse& gated, const std::optional<PlotView>& view)
{
    const auto& response = gated.response;
    const PlotFrame frame (bounds, gatedFrequencyAxis (response.frequenciesHz), gatedLevelAxis (gated), view);
    const auto colour = PlotStyle::curveColour (0);

    frame.drawFrame (g, gateTitle ("Gated Response", gated));
    // The pale unsmoothed curve goes first, so that the smoothed one lies over it.
    frame.drawCurve (g, response.frequenciesHz, response.magnitudeDb, colour.withAlpha (gatedRawAlpha), 1.0f);
    frame.drawCurve (g, response.frequenciesHz, response.smoothedMagnitudeDb, colour, 2.0f);
    markLowestValid (g, frame, gated);
    frame.drawLegend (g, { { "1/" + juce::String (response.smoothingFraction) + " octave", colour },
                           { "Unsmoothed", colour.withAlpha (gatedRawAlpha) },
                           lowestValidEntry (gated) });
}

void drawGatedPhase (juce::Graphics& g, juce::Rectangle<int> bounds, const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase,
                     const std::optional<PlotView>& view)
{
    const auto& response = gated.response;
    const PlotFrame frame (bounds, gatedFrequencyAxis (response.frequenciesHz), gatedPhaseAxis(), view);
    // The peak's arrival time is passed along for the measured phase, which the legend gives
    // relative to the peak. The minimum phase gets 0, as it holds no pure delay to allow for.
    const auto phase = wrappedPhaseDegrees (response.frequenciesHz, response.phaseRadians, gated.peakSeconds);
    const auto minimum = wrappedPhaseDegrees (minimumPhase.frequenciesHz, minimumPhase.minimumPhaseRadians, 0.0);

    frame.drawFrame (g, gateTitle ("Phase", gated));
    // Each curve is drawn over the frequencies returned with its own degrees, not over those of
    // the response, so the pairs stay matched. The measured phase comes second and lies on top.
    frame.drawCurve (g, minimum.frequenciesHz, minimum.degrees, PlotStyle::curveColour (1), 1.5f);
    frame.drawCurve (g, phase.frequenciesHz, phase.degrees, PlotStyle::curveColour (0), 2.0f);
    markLowestValid (g, frame, gated);
    frame.drawLegend (g, { { "Phase re the peak", PlotStyle::curveColour (0) },
                           { "Minimum phase", PlotStyle::curveColour (1) },
                           lowestValidEntry (gated) });
}

void drawExcessGroupDelay (juce::Graphics& g, juce::Rectangle<int> bounds, const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase,
                           const std::optional<PlotView>& view)
{
    const auto delaysMs = excessGroupDelaysMs (minimumPhase);
    const auto peakMs = gated.peakSeconds * 1000.0;
    // The axis converts the delays through the same function as the curve above, so both are in
    // ms.
    const PlotFrame frame (bounds, gatedFrequencyAxis (minimumPhase.frequenciesHz), excessGroupDelayAxis (gated, minimumPhase), view);

    frame.drawFrame (g, gateTitle ("Excess Group Delay", gated));
    // A level line made of the peak's time repeated for each frequency, drawn beneath the delays:
    // where they leave it, energy arrives earlier or later than the peak.
    frame.drawCurve (g, minimumPhase.frequenciesHz, std::vector<double> (minimumPhase.frequenciesHz.size(), peakMs), peakArrivalColour, 1.0f);
    frame.drawCurve (g, minimumPhase.frequenciesHz, delaysMs, PlotStyle::curveColour (0), 2.0f);
    markLowestValid (g, frame, gated);
    frame.drawLegend (g, { { "Excess group delay", PlotStyle::curveColour (0) },
                           { "Peak at " + millisecondsText (gated.peakSeconds), peakArrivalColour },
                           lowestValidEntry (gated) });
}
