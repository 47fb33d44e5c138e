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
/** The readout's text of a level in unit ("dB" or "dB SPL"). */
std::function<juce::String (double)> levelText (const juce::String& unit)
{
    return [unit] (double level) { return juce::String (level, 1) + " " + unit; };
}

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
    plot.yText = levelText (scale.unit);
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

std::shared_ptr<const EnergyTimeReadout> readoutOf (const ImpulseResponseAnalysis& analysis)
{
    return std::make_shared<const EnergyTimeReadout> (energyTimeReadout (analysis.impulseResponse, analysis.sampleRate, analysis.timeZeroIndex, energyReadoutPoints));
}

ExplorablePlot explorableEnergyTimes (const std::vector<OverlaidResponse>& responses, std::vector<std::shared_ptr<const EnergyTimeReadout>> readouts)
{
    const auto curvesOf = [] (const std::vector<OverlaidResponse>& overlaid)
    {
        std::vector<EnergyTimeCurve> curves;

        for (const auto& response : overlaid)
        {
            const auto& analysis = *response.analysis;
            curves.push_back ({ response.name, response.colour, analysis.impulseResponse, analysis.sampleRate, analysis.timeZeroIndex });
        }

        return curves;
    };

    const auto curves = curvesOf (responses);

    if (readouts.size() != responses.size())
    {
        readouts.clear();

        for (const auto& overlaid : responses)
            readouts.push_back (readoutOf (*overlaid.analysis));
    }

    double loudestEnergy = 0.0;

    for (const auto& readout : readouts)
        loudestEnergy = juce::jmax (loudestEnergy, readout->peakEnergy);

    ExplorablePlot plot;
    plot.fullView = energyTimesView (curves);

    for (size_t i = 0; i < curves.size(); ++i)
    {
        // Each readout is in dB re its own peak: moved down by how far that lies below the loudest.
        const auto& envelope = readouts[i]->envelope;
        const auto belowLoudestDb = 10.0 * std::log10 (readouts[i]->peakEnergy / loudestEnergy);
        std::vector<double> levelsDb (envelope.levelsDb.size());
        std::transform (envelope.levelsDb.begin(), envelope.levelsDb.end(), levelsDb.begin(), [belowLoudestDb] (double level) { return level + belowLoudestDb; });
        plot.curves.push_back ({ curves[i].name, envelope.timesMs, std::move (levelsDb) });
    }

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
    // In dB SPL where every response is calibrated; otherwise all in dB, as levels in two
    // units cannot share an axis.
    const auto inOneUnit = std::all_of (responses.begin(), responses.end(), [&] (const OverlaidResponse& overlaid)
    {
        return overlaid.level.unit == responses.front().level.unit;
    });
    const auto unit = inOneUnit && ! responses.empty() ? responses.front().level.unit : LevelScale().unit;
    std::vector<MagnitudeCurve> curves;

    for (const auto& overlaid : responses)
    {
        curves.push_back (magnitudeCurve (overlaid));

        if (inOneUnit)
            for (auto& level : curves.back().levelsDb)
                level += overlaid.level.offsetDb;
    }

    const auto shown = shownFrequencies (curves);
    auto plot = frequencyCurvesPlot (curves, magnitudesView (curves, shown));
    plot.ySpans = { 20.0, 40.0, 60.0, 100.0 };
    plot.yText = levelText (unit);
    plot.draw = [curves = std::move (curves), shown, unit] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawMagnitudeResponses (g, bounds, curves, shown, view, unit);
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
