#include "plots/RoomPlots.h"

#include "analysis/RoomTable.h"
#include "plots/DecayCurvePlot.h"
#include "plots/ReverberationTimePlot.h"

#include <limits>

namespace
{
DecayCurve decayCurveOf (const BandAcoustics& acoustics, const juce::String& name)
{
    return { name, acoustics.decayCurveDb, acoustics.decayCurveStepSeconds };
}

double secondsOrGap (const ReverberationTime& time)
{
    return time.seconds.value_or (std::numeric_limits<double>::quiet_NaN());
}

ReverberationTimeData reverberationData (const RoomAcoustics& acoustics)
{
    ReverberationTimeData data;

    for (const auto& band : acoustics.bands)
    {
        data.centresHz.push_back (band.band.centreHz);
        data.bandNames.add (band.band.name);
        data.t20Seconds.push_back (secondsOrGap (band.t20));
        data.t30Seconds.push_back (secondsOrGap (band.t30));
        data.edtSeconds.push_back (secondsOrGap (band.edt));
    }

    // From the lowest band's lower edge to the highest band's upper edge: the outermost dots
    // stay half a band clear of the frame.
    if (! acoustics.bands.empty())
        data.displayRangeHz = { acoustics.bands.front().band.lowerEdgeHz, acoustics.bands.back().band.upperEdgeHz };

    return data;
}

std::vector<DecayCurve> bandDecayCurves (const RoomAcoustics& acoustics)
{
    std::vector<DecayCurve> bands;

    for (const auto& band : acoustics.bands)
        bands.push_back (decayCurveOf (band, bandLabel (band)));

    return bands;
}

TracedCurve tracedDecay (const DecayCurve& curve)
{
    return { curve.name, timesOf (curve), { curve.levelsDb.begin(), curve.levelsDb.end() } };
}
} // namespace

namespace RoomPlots
{
PlotDrawing decayCurves (const RoomAcoustics& acoustics)
{
    return [bands = bandDecayCurves (acoustics), broadband = decayCurveOf (acoustics.broadband, "Broadband")] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawDecayCurves (g, bounds, bands, broadband);
    };
}

PlotDrawing reverberationTimes (const RoomAcoustics& acoustics)
{
    return [data = reverberationData (acoustics)] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawReverberationTimes (g, bounds, data);
    };
}

ExplorablePlot explorableDecayCurves (const RoomAcoustics& acoustics)
{
    auto bands = bandDecayCurves (acoustics);
    auto broadband = decayCurveOf (acoustics.broadband, "Broadband");

    ExplorablePlot plot;
    plot.fullView = decayCurvesView (bands, broadband);
    plot.curves.push_back (tracedDecay (broadband));

    for (const auto& band : bands)
        plot.curves.push_back (tracedDecay (band));

    plot.xText = ReadoutText::seconds;
    plot.yText = ReadoutText::decibels;
    plot.ySpans = { 40.0, 60.0, 80.0, 100.0 };
    plot.draw = [bands = std::move (bands), broadband = std::move (broadband)] (juce::Graphics& g, juce::Rectangle<int> bounds,
                                                                                const std::optional<PlotView>& view)
    {
        drawDecayCurves (g, bounds, bands, broadband, view);
    };
    return plot;
}

ExplorablePlot explorableReverberationTimes (const RoomAcoustics& acoustics)
{
    auto data = reverberationData (acoustics);

    ExplorablePlot plot;
    plot.fullView = reverberationTimesView (data);
    plot.logarithmicX = true;
    plot.curves = { { "T20", data.centresHz, data.t20Seconds },
                    { "T30", data.centresHz, data.t30Seconds },
                    { "EDT", data.centresHz, data.edtSeconds } };
    plot.xText = ReadoutText::hertz;
    plot.yText = ReadoutText::seconds;
    plot.draw = [data = std::move (data)] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        drawReverberationTimes (g, bounds, data, view);
    };
    return plot;
}
} // namespace RoomPlots
