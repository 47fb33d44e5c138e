#include "plots/AnalysisPlots.h"

#include "plots/EnergyTimePlot.h"

#include <algorithm>
#include <cmath>

namespace
{
// The plots show at least the audio band, wider when the sweep reaches beyond it.
constexpr double lowestShownHz = 20.0;
constexpr double highestShownHz = 20000.0;

// The energy-time curve's readout knows the response at up to this many points: every sample
// of a second or so at common rates, the loudest of a few of a longer one.
constexpr int energyReadoutPoints = 65536;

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

/** The levels in percent of the fundamental when the scale is percent. */
std::vector<double> distortionLevels (const std::vector<double>& levelsDb, DistortionScale scale)
{
    if (scale == DistortionScale::decibels)
        return levelsDb;

    std::vector<double> percent (levelsDb.size());
    std::transform (levelsDb.begin(), levelsDb.end(), percent.begin(), [] (double db) { return 100.0 * std::pow (10.0, db / 20.0); });
    return percent;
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

ExplorablePlot explorableEnergyTime (std::shared_ptr<const ImpulseResponseAnalysis> analysis)
{
    const auto& response = analysis->impulseResponse;
    auto envelope = energyTimeEnvelope (response, analysis->sampleRate, analysis->timeZeroIndex, energyReadoutPoints);

    ExplorablePlot plot;
    plot.fullView = energyTimeView (response.size(), analysis->sampleRate, analysis->timeZeroIndex);
    plot.curves = { { "Energy", std::move (envelope.timesMs), std::move (envelope.levelsDb) } };
    plot.xText = ReadoutText::milliseconds;
    plot.yText = ReadoutText::decibels;
    plot.ySpans = { 40.0, 60.0, 100.0, 140.0 };
    plot.draw = [analysis] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawEnergyTimeCurve (g, bounds, analysis->impulseResponse, analysis->sampleRate, analysis->timeZeroIndex, view);
    };
    return plot;
}

ExplorablePlot explorableMagnitude (const FrequencyResponse& response, const LevelScale& scale)
{
    auto data = magnitudeData (response);
    data.levelUnit = scale.unit;

    for (auto* levels : { &data.rawDb, &data.smoothedDb })
        for (auto& level : *levels)
            level += scale.offsetDb;

    ExplorablePlot plot;
    plot.fullView = magnitudeDataView (data);
    plot.logarithmicX = true;

    if (! data.smoothedDb.empty())
        plot.curves.push_back ({ data.smoothingName, data.frequenciesHz, data.smoothedDb });

    plot.curves.push_back ({ "Unsmoothed", data.frequenciesHz, data.rawDb });
    plot.xText = ReadoutText::hertz;
    plot.yText = [unit = scale.unit] (double level) { return juce::String (level, 1) + " " + unit; };
    plot.ySpans = { 20.0, 40.0, 60.0, 100.0 };
    plot.draw = [data = std::move (data)] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawMagnitudeResponse (g, bounds, data, view);
    };
    return plot;
}

ExplorablePlot explorableDistortion (const ImpulseResponseAnalysis& analysis, DistortionScale scale)
{
    auto data = distortionData (analysis.distortion);

    ExplorablePlot plot;
    plot.fullView = distortionView (data, scale);
    plot.logarithmicX = true;
    plot.logarithmicY = scale == DistortionScale::percent;

    if (! data.totalDb.empty())
        plot.curves.push_back ({ "THD", data.frequenciesHz, distortionLevels (data.totalDb, scale) });

    for (size_t i = 0; i < data.harmonicsDb.size(); ++i)
        plot.curves.push_back ({ "H" + juce::String (i + 2), data.frequenciesHz, distortionLevels (data.harmonicsDb[i], scale) });

    plot.xText = ReadoutText::hertz;
    plot.yText = scale == DistortionScale::percent ? ReadoutText::percent : ReadoutText::decibels;

    if (scale == DistortionScale::decibels)
        plot.ySpans = { 40.0, 60.0, 80.0, 100.0 };

    plot.draw = [data = std::move (data), scale] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawDistortion (g, bounds, data, scale, view);
    };
    return plot;
}
} // namespace AnalysisPlots
