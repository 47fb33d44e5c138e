#include "plots/AnalysisPlots.h"

#include "plots/EnergyTimePlot.h"

namespace
{
// The plots show at least the audio band, wider when the sweep reaches beyond it.
constexpr double lowestShownHz = 20.0;
constexpr double highestShownHz = 20000.0;

juce::Range<double> shownFrequencies (const std::vector<double>& frequenciesHz)
{
    if (frequenciesHz.empty())
        return { lowestShownHz, highestShownHz };

    return { juce::jmin (lowestShownHz, frequenciesHz.front()), juce::jmax (highestShownHz, frequenciesHz.back()) };
}

MagnitudeResponseData magnitudeData (const FrequencyResponse& response)
{
    return { response.frequenciesHz, response.magnitudeDb, response.smoothedMagnitudeDb,
             "1/" + juce::String (response.smoothingFraction) + " octave", shownFrequencies (response.frequenciesHz) };
}

/** The curve that a plot of one response shows brightest: the smoothed one where there is one. */
MagnitudeCurve magnitudeCurve (const OverlaidResponse& overlaid)
{
    const auto& response = overlaid.response;
    return { overlaid.name, overlaid.colour, response.frequenciesHz,
             response.smoothedMagnitudeDb.empty() ? response.magnitudeDb : response.smoothedMagnitudeDb };
}

DistortionData distortionData (const HarmonicDistortion& distortion)
{
    DistortionData data { distortion.frequenciesHz, {}, distortion.thdDb, shownFrequencies (distortion.frequenciesHz) };

    for (const auto& harmonic : distortion.harmonics)
        data.harmonicsDb.push_back (harmonic.levelDb);

    return data;
}
} // namespace

namespace AnalysisPlots
{
PlotDrawing energyTime (std::shared_ptr<const ImpulseResponseAnalysis> analysis)
{
    return [analysis] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawEnergyTimeCurve (g, bounds, analysis->impulseResponse, analysis->sampleRate, analysis->timeZeroIndex);
    };
}

PlotDrawing magnitude (const FrequencyResponse& response)
{
    return [data = magnitudeData (response)] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawMagnitudeResponse (g, bounds, data);
    };
}

PlotDrawing distortion (const ImpulseResponseAnalysis& analysis, DistortionScale scale)
{
    return [data = distortionData (analysis.distortion), scale] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawDistortion (g, bounds, data, scale);
    };
}

PlotDrawing energyTimes (const std::vector<OverlaidResponse>& responses)
{
    return [responses] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        std::vector<EnergyTimeCurve> curves;

        for (const auto& [name, colour, analysis, response] : responses)
            curves.push_back ({ name, colour, analysis->impulseResponse, analysis->sampleRate, analysis->timeZeroIndex });

        drawEnergyTimeCurves (g, bounds, curves);
    };
}

PlotDrawing magnitudes (const std::vector<OverlaidResponse>& responses)
{
    std::vector<MagnitudeCurve> curves;
    auto shown = juce::Range<double>::emptyRange (0.0);

    for (const auto& overlaid : responses)
    {
        curves.push_back (magnitudeCurve (overlaid));
        const auto range = shownFrequencies (overlaid.response.frequenciesHz);
        shown = shown.isEmpty() ? range : shown.getUnionWith (range);
    }

    return [curves = std::move (curves), shown] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawMagnitudeResponses (g, bounds, curves, shown);
    };
}

PlotDrawing totalDistortions (const std::vector<OverlaidResponse>& responses)
{
    std::vector<TotalDistortionCurve> curves;
    auto shown = juce::Range<double>::emptyRange (0.0);

    for (const auto& overlaid : responses)
    {
        const auto& distortion = overlaid.analysis->distortion;

        if (distortion.thdDb.empty())
            continue;

        curves.push_back ({ overlaid.name, overlaid.colour, distortion.frequenciesHz, distortion.thdDb });
        const auto range = shownFrequencies (distortion.frequenciesHz);
        shown = shown.isEmpty() ? range : shown.getUnionWith (range);
    }

    return [curves = std::move (curves), shown] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawTotalDistortions (g, bounds, curves, shown);
    };
}

bool hasDistortion (const ImpulseResponseAnalysis& analysis)
{
    return ! analysis.distortion.harmonics.empty();
}
} // namespace AnalysisPlots
