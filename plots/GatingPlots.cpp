#include "plots/GatingPlots.h"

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
} // namespace

namespace GatingPlots
{
PlotDrawing gatedMagnitude (const GatedResponse& gated)
{
    return [shown = withoutSamples (gated)] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawGatedMagnitude (g, bounds, shown);
    };
}

PlotDrawing phase (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    return [shown = withoutSamples (gated), minimumPhase] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawGatedPhase (g, bounds, shown, minimumPhase);
    };
}

PlotDrawing excessGroupDelay (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase)
{
    return [shown = withoutSamples (gated), minimumPhase] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawExcessGroupDelay (g, bounds, shown, minimumPhase);
    };
}

PlotDrawing waterfall (const Waterfall& waterfall)
{
    return [waterfall] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawWaterfall (g, bounds, waterfall);
    };
}

PlotDrawing spectrogram (std::shared_ptr<const Spectrogram> spectrogram)
{
    return [spectrogram] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawSpectrogram (g, bounds, *spectrogram);
    };
}
} // namespace GatingPlots
