#include "plots/ReverberationTimePlot.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double headroom = 1.2;
constexpr double shortestShownSeconds = 0.5;

// One figure far above the others would squash them all into the plot's foot: the axis reaches no
// higher than this many times their median, and such a figure runs off the top.
constexpr double outlierAboveMedian = 4.0;
constexpr int timeTickCount = 8;
constexpr float dotDiameter = 8.0f;

struct Series
{
    juce::String name;
    const std::vector<double>& seconds;
    juce::Colour colour;
};

/** Ticks at the bands themselves, labelled with their nominal names, instead of at round
    frequencies that no band has. */
PlotAxis bandAxis (const ReverberationTimeData& data)
{
    auto axis = PlotAxis::logarithmicFrequency ("Frequency (Hz)", data.displayRangeHz.getStart(), data.displayRangeHz.getEnd());

    if (data.centresHz.empty() || (int) data.centresHz.size() != data.bandNames.size())
        return axis;

    axis.minorTicks.clear();
    axis.ticks = data.centresHz;
    axis.placeTicks = {}; // the bands' ticks hold at any range
    axis.tickText = [centres = data.centresHz, names = data.bandNames] (double hz)
    {
        for (size_t i = 0; i < centres.size(); ++i)
            if (centres[i] == hz)
                return names[(int) i];

        return juce::String();
    };
    return axis;
}

PlotAxis timeAxis (const std::vector<Series>& series)
{
    std::vector<double> shown;

    for (const auto& s : series)
        for (auto seconds : s.seconds)
            if (std::isfinite (seconds))
                shown.push_back (seconds);

    auto top = 0.0;

    if (! shown.empty())
    {
        const auto median = shown.begin() + (std::ptrdiff_t) (shown.size() / 2);
        std::nth_element (shown.begin(), median, shown.end());
        top = juce::jmin (*std::max_element (shown.begin(), shown.end()), outlierAboveMedian * *median);
    }

    return PlotAxis::linear ("Reverberation time (s)", 0.0, juce::jmax (shortestShownSeconds, top * headroom), timeTickCount);
}

/** T20 is the figure most often at hand, so it gets the main colour. */
std::vector<Series> seriesOf (const ReverberationTimeData& data)
{
    return { { "T20", data.t20Seconds, PlotStyle::curveColour (0) },
             { "T30", data.t30Seconds, PlotStyle::curveColour (1) },
             { "EDT", data.edtSeconds, PlotStyle::curveColour (2) } };
}
} // namespace

PlotView reverberationTimesView (const ReverberationTimeData& data)
{
    const auto times = timeAxis (seriesOf (data));
    return { data.displayRangeHz, { times.minimum, times.maximum } };
}

void drawReverberationTimes (juce::Graphics& g, juce::Rectangle<int> bounds, const ReverberationTimeData& data,
                             const std::optional<PlotView>& view)
{
    const auto series = seriesOf (data);
    const PlotFrame frame (bounds, bandAxis (data), timeAxis (series), view);

    frame.drawFrame (g, "Reverberation Time");

    std::vector<LegendEntry> legend;

    for (const auto& s : series)
    {
        frame.drawCurve (g, data.centresHz, s.seconds, s.colour, 2.0f);

        // A dot for every figure, so that one between two missing ones still shows.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (frame.getPlotArea().toNearestInt());
        g.setColour (s.colour);

        for (size_t i = 0; i < juce::jmin (data.centresHz.size(), s.seconds.size()); ++i)
            if (std::isfinite (s.seconds[i]))
                g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (frame.toScreen (data.centresHz[i], s.seconds[i])));

        legend.push_back ({ s.name, s.colour });
    }

    frame.drawLegend (g, legend);
}
