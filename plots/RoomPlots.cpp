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
} // namespace

namespace RoomPlots
{
PlotDrawing decayCurves (const RoomAcoustics& acoustics)
{
    std::vector<DecayCurve> bands;

    for (const auto& band : acoustics.bands)
        bands.push_back (decayCurveOf (band, bandLabel (band)));

    return [bands, broadband = decayCurveOf (acoustics.broadband, "Broadband")] (juce::Graphics& g, juce::Rectangle<int> bounds)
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
} // namespace RoomPlots
