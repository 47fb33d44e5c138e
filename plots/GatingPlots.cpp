/*
 * Turns gated responses, waterfalls and spectrograms into callables that hold their own data, so a
 * picture can be painted after the caller's arguments are gone. The three plots over frequency are
 * built in one place, as explorable plots with a full view, named curves for reading values and a
 * draw function that takes an optional view. Their plain drawings come from the same objects
 * through fileDrawing, so a change to an explorable plot reaches the files too. Waterfall and
 * spectrogram have just the plain form and hand straight over to their draw functions.
 */
#include "plots/GatingPlots.h"

#include "analysis/TimeAndPhase.h"
#include "plots/GatedResponsePlot.h"
#include "plots/SpectrogramPlot.h"
#include "plots/WaterfallPlot.h"

namespace
{
/** What the plots draw of a gated response: all but the gated samples themselves. */
GatedResponse withoutSamples (const GatedResponse& gated)
{
    auto shown = gated;
    shown.samples = {};
    return shown;
}

/** A plot over log frequency, its values worded by yText. */
ExplorablePlot frequencyPlot (PlotView fullView, std::function<juce::String (double)> yText)
{
    ExplorablePlot plot;
    plot.fullView = fullView;
    plot.logarithmicX = true;
    plot.xText = ReadoutText::hertz;
    plot.yText = std::move (yText);
    return plot;
}

juce::String degreesText (double degrees)
{
    return juce::String (degrees, 1) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")); // the degree sign
}
} // namespace

namespace GatingPlots
{
PlotDrawing gatedMagnitude (const GatedResponse& gated)
{
    return explorableGatedMagnitude (gated).fileDrawing();
}

PlotDrawing phase (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    return explorablePhase (gated, minimumPhase).fileDrawing();
}

PlotDrawing excessGroupDelay (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    return explorableExcessGroupDelay (gated, minimumPhase).fileDrawing();
}

PlotDrawing waterfall (const Waterfall& waterfall)
{
    // Captured by value: the parameter is a reference that may end before the drawing is run.
    return [waterfall] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawWaterfall (g, bounds, waterfall);
    };
}

PlotDrawing spectrogram (std::shared_ptr<const Spectrogram> spectrogram)
{
    // Copying the pointer keeps the spectrogram alive as long as the drawing. It is dereferenced
    // at paint time, so it must not be null.
    return [spectrogram] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawSpectrogram (g, bounds, *spectrogram);
    };
}

ExplorablePlot explorableGatedMagnitude (const GatedResponse& gated)
{
    const auto& response = gated.response;
    ExplorablePlot plot = frequencyPlot (gatedMagnitudeView (gated), ReadoutText::decibels);

    // The smoothed curve goes in first when there is one; a fraction of 6 names it "1/6 octave".
    // Without smoothing the raw curve stands alone.
    if (! response.smoothedMagnitudeDb.empty())
        plot.curves.push_back ({ "1/" + juce::String (response.smoothingFraction) + " octave", response.frequenciesHz, response.smoothedMagnitudeDb });

    plot.curves.push_back ({ "Unsmoothed", response.frequenciesHz, response.magnitudeDb });
    plot.ySpans = { 20.0, 40.0, 60.0, 100.0 };
    // The lambda owns a trimmed copy; response above refers to the caller's object and must not be
    // captured by reference.
    plot.draw = [shown = withoutSamples (gated)] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawGatedMagnitude (g, bounds, shown, view);
    };
    return plot;
}

ExplorablePlot explorablePhase (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    // Passing the peak's time takes its delay out of the phase; the minimum phase gets 0.0, so
    // nothing is taken out of it. Both results bring their own frequencies, which the curves below
    // must use to stay paired with the degrees.
    const auto phase = wrappedPhaseDegrees (gated.response.frequenciesHz, gated.response.phaseRadians, gated.peakSeconds);
    const auto minimum = wrappedPhaseDegrees (minimumPhase.frequenciesHz, minimumPhase.minimumPhaseRadians, 0.0);
    ExplorablePlot plot = frequencyPlot (gatedPhaseView (gated), degreesText);
    plot.curves = { { "Phase re the peak", phase.frequenciesHz, phase.degrees }, { "Minimum phase", minimum.frequenciesHz, minimum.degrees } };
    plot.draw = [shown = withoutSamples (gated), minimumPhase] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawGatedPhase (g, bounds, shown, minimumPhase, view);
    };
    return plot;
}

ExplorablePlot explorableExcessGroupDelay (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    ExplorablePlot plot = frequencyPlot (excessGroupDelayView (gated, minimumPhase), ReadoutText::milliseconds);
    plot.curves = { { "Excess group delay", minimumPhase.frequenciesHz, excessGroupDelaysMs (minimumPhase) } };
    plot.draw = [shown = withoutSamples (gated), minimumPhase] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawExcessGroupDelay (g, bounds, shown, minimumPhase, view);
    };
    return plot;
}
} // namespace GatingPlots
