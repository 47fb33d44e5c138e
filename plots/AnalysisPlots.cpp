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

/** The frequencies that every one of the curves spans, at least the audio band. */
juce::Range<double> shownFrequencies (const std::vector<NamedFrequencyCurve>& curves)
{
    auto shown = juce::Range<double>::emptyRange (0.0);

    for (const auto& curve : curves)
    {
        const auto range = shownFrequencies (curve.frequenciesHz);
        shown = shown.isEmpty() ? range : shown.getUnionWith (range);
    }

    return shown;
}

/** Curves of several responses in dB against log frequency, for the readout under their names. */
ExplorablePlot frequencyCurvesPlot (const std::vector<NamedFrequencyCurve>& curves, PlotView fullView)
{
    ExplorablePlot plot;
    plot.fullView = fullView;
    plot.logarithmicX = true;

    for (const auto& curve : curves)
        plot.curves.push_back ({ curve.name, curve.frequenciesHz, curve.levelsDb });

    plot.xText = ReadoutText::hertz;
    plot.yText = ReadoutText::decibels;
    return plot;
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

ExplorablePlot explorableEnergyTimes (const std::vector<OverlaidResponse>& responses)
{
    const auto curvesOf = [] (const std::vector<OverlaidResponse>& overlaid)
    {
        std::vector<EnergyTimeCurve> curves;

        for (const auto& [name, colour, analysis, response] : overlaid)
            curves.push_back ({ name, colour, analysis->impulseResponse, analysis->sampleRate, analysis->timeZeroIndex });

        return curves;
    };

    const auto curves = curvesOf (responses);
    auto envelopes = energyTimeEnvelopes (curves, energyReadoutPoints);

    ExplorablePlot plot;
    plot.fullView = energyTimesView (curves);

    for (size_t i = 0; i < curves.size(); ++i)
        plot.curves.push_back ({ curves[i].name, std::move (envelopes[i].timesMs), std::move (envelopes[i].levelsDb) });

    plot.xText = ReadoutText::milliseconds;
    plot.yText = ReadoutText::decibels;
    plot.ySpans = { 40.0, 60.0, 100.0, 140.0 };
    plot.draw = [responses, curvesOf] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawEnergyTimeCurves (g, bounds, curvesOf (responses), view);
    };
    return plot;
}

ExplorablePlot explorableMagnitudes (const std::vector<OverlaidResponse>& responses)
{
    std::vector<MagnitudeCurve> curves;

    for (const auto& overlaid : responses)
        curves.push_back (magnitudeCurve (overlaid));

    const auto shown = shownFrequencies (curves);
    auto plot = frequencyCurvesPlot (curves, magnitudesView (curves, shown));
    plot.ySpans = { 20.0, 40.0, 60.0, 100.0 };
    plot.draw = [curves = std::move (curves), shown] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawMagnitudeResponses (g, bounds, curves, shown, view);
    };
    return plot;
}

ExplorablePlot explorableTotalDistortions (const std::vector<OverlaidResponse>& responses)
{
    std::vector<TotalDistortionCurve> curves;

    for (const auto& overlaid : responses)
        if (const auto& distortion = overlaid.analysis->distortion; ! distortion.thdDb.empty())
            curves.push_back ({ overlaid.name, overlaid.colour, distortion.frequenciesHz, distortion.thdDb });

    const auto shown = shownFrequencies (curves);
    auto plot = frequencyCurvesPlot (curves, totalDistortionsView (curves, shown));
    plot.ySpans = { 40.0, 60.0, 80.0, 100.0 };
    plot.draw = [curves = std::move (curves), shown] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawTotalDistortions (g, bounds, curves, shown, view);
    };
    return plot;
}
} // namespace AnalysisPlots
